# The installed Marvane package: the core library as Marvane::marvane, with
# the packages its link interface names.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_dependency(OpenGL COMPONENTS OpenGL)
include("${CMAKE_CURRENT_LIST_DIR}/MarvaneTargets.cmake")
