// Start-up order of the program-wide objects. Objects that others need while
// they are built get a lower number and are constructed first (and destroyed
// last); everything else is built afterwards in link order.
#pragma once

// The root of the parameter-type tree.
#define MARVANE_INIT_PARTYPE_ROOT __attribute__((init_priority(101)))
// The framework's global registries.
#define MARVANE_INIT_GLOBAL_REGISTRIES __attribute__((init_priority(102)))
// The parameter types of the structure and diffraction classes.
#define MARVANE_INIT_PARTYPES __attribute__((init_priority(103)))
// The class registries of the structure and diffraction classes.
#define MARVANE_INIT_CLASS_REGISTRIES __attribute__((init_priority(104)))
