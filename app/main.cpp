// vesk: solves crystal structures from diffraction data (see README.md for
// the command line).
#include "app/MyApp.h"

int main(int argc, char** argv) { return Marvane::RunApplication(argc, argv); }
