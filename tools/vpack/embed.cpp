// vpack embed: a copy of a built player whose RCDATA 130 is another package.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/payload.h"
#include "tools/vpack/commands.h"

int runEmbed(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: vpack embed PLAYER PACKAGE OUT\n");
    return 2;
  }
  std::string error;
  if (!vsplat::embedPayloadFile(argv[0], argv[1], argv[2], &error)) {
    fprintf(stderr, "vpack embed: %s\n", error.c_str());
    return 1;
  }
  // Each size on its own: a later success would clear an earlier error.
  std::error_code packageError, writtenError;
  const auto package = std::filesystem::file_size(argv[1], packageError);
  const auto written = std::filesystem::file_size(argv[2], writtenError);
  if (packageError || writtenError) {
    printf("vpack: wrote %s (the player %s with the package %s)\n", argv[2], argv[0], argv[1]);
    return 0;
  }
  printf("vpack: wrote %s (%llu bytes: the player %s with the package %s of %llu bytes)\n", argv[2],
         static_cast<unsigned long long>(written), argv[0], argv[1], static_cast<unsigned long long>(package));
  return 0;
}
