# Cross build for 64-bit ARM Linux (a Raspberry Pi with a 64-bit OS) with
# Debian's g++-aarch64-linux-gnu. Programs and tests built this way run here
# through qemu-aarch64, which CTest and the test support start them with.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QX_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QX_CROSS_TRIPLET}-g++)

# Headers and libraries of the target come from the cross tree only; build
# tools (gzip, dpkg-shlibdeps, qemu) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QX_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L: the dynamic loader and shared libraries of the cross tree.
find_program(QX_QEMU qemu-aarch64)
if(QX_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QX_QEMU} -L /usr/${QX_CROSS_TRIPLET})
endif()

# The Debian architecture of the package.
set(QX_DEB_ARCH arm64)
