// Prints the remembered kopia configuration file of the account named by the
// first argument, or "<none>". Used by tests as "the program started again".
#include <cstdio>

#include "core/vault/repo_lifecycle.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  const auto path = zelvora::vault::loadRepoConfigForAccount(argv[1]);
  std::printf("%s", path ? path->c_str() : "<none>");
  return 0;
}
