// quillvet: checks the column layout of one FMS file.
#include <cstdio>

#include "quillvet/quillvet.h"

int main(int argc, char** argv) {
  int status;
  {
    qx::vet::Output out(stdout);
    qx::vet::Output err(stderr, 4096);
    status = qx::vet::run(argc - 1, argv + 1, out, err);
  }
  return status;
}
