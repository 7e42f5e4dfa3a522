// vpack pack: every file under a folder becomes a member named by its path
// relative to the folder, then the archive is signed and scrambled.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "controller/package_writer.h"
#include "tools/vpack/commands.h"

namespace fs = std::filesystem;

namespace {

// Reads the file in binary; it fails only when the file cannot be opened or the stream goes bad,
// so reaching end of file still counts as success.
bool readWhole(const fs::path& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int failWith(const std::string& message) {
  fprintf(stderr, "vpack: %s\n", message.c_str());
  return 1;
}

// What a folder lacks for a package the player plays: nothing ("") or why.
std::string whatIsMissing(const std::vector<std::string>& names) {
  // An empty folder is refused before the two required names are looked for.
  if (names.empty()) return "holds no files";
  const bool config = std::find(names.begin(), names.end(), "config.xml") != names.end();
  const bool init = std::find(names.begin(), names.end(), "init.lua") != names.end();
  if (!config && !init) return "has no config.xml and no init.lua (the player refuses a package without config.xml)";
  if (!config) return "has no config.xml (the player refuses a package without one)";
  if (!init) return "has no init.lua (the player would have no script to start)";
  return "";
}

const char kUsage[] = "usage: vpack pack [--store] [--key FILE] [--incomplete] SRC_DIR OUT.pkg";

}  // namespace

int runPack(int argc, char** argv) {
  bool store = false, incomplete = false;
  const char* keyFile = nullptr;
  std::vector<const char*> positional;
  // Options may come before, between or after the operands; "--key" as the last word has no value,
  // so it reaches the unknown-option branch.
  for (int i = 0; i < argc; ++i) {
    if (strcmp(argv[i], "--store") == 0) {
      store = true;
    } else if (strcmp(argv[i], "--incomplete") == 0) {
      incomplete = true;
    } else if (strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
      keyFile = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return failWith(std::string("unknown option ") + argv[i] + "\n" + kUsage);
    } else {
      // Any word not starting with "--", including one with a single "-", is taken as an operand.
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() != 2) return failWith(kUsage);
  const fs::path source = positional[0];
  const fs::path output = positional[1];

  // Without --key the test key signs the package; a key file must both parse and pass
  // checkSigningKey, and either failure reports the reason in why.
  SigningKey key = testSigningKey();
  if (keyFile) {
    std::string text, why;
    if (!readWhole(keyFile, &text)) return failWith(std::string("cannot read key file ") + keyFile);
    if (!parseSigningKey(text, &key, &why) || !checkSigningKey(key, &why))
      return failWith(std::string(keyFile) + ": " + why);
  }

  std::error_code ec;
  if (!fs::is_directory(source, ec)) return failWith(source.string() + " is not a folder");
  // Sorted, so the same folder always makes the same package.
  std::vector<std::string> names;
  // The same error code is passed to every step, so a failure in the iterator, is_regular_file or
  // relative ends the loop and is reported below.
  for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    // generic_string gives '/' separators on every platform, so a member is named like "sub/a.txt"
    // and the top-level "config.xml" is found by exact match.
    if (it->is_regular_file(ec)) names.push_back(fs::relative(it->path(), source, ec).generic_string());
  }
  if (ec) return failWith("cannot list " + source.string() + ": " + ec.message());
  std::sort(names.begin(), names.end());
  const std::string missing = whatIsMissing(names);
  // Without --incomplete nothing is written when the folder is empty or lacks config.xml or
  // init.lua.
  if (!missing.empty() && !incomplete)
    return failWith(source.string() + " " + missing + ": no package written (--incomplete packs it all the same)");

  std::vector<PackageEntry> entries;
  for (const std::string& name : names) {
    // Names longer than 65535 bytes are refused; the message shows only the first 80 characters.
    if (name.size() > 0xFFFF) return failWith("member name too long: " + name.substr(0, 80) + "...");
    PackageEntry entry{name, {}};
    if (!readWhole(source / name, &entry.bytes)) return failWith("cannot read " + (source / name).string());
    entries.push_back(std::move(entry));
  }

  std::vector<uint8_t> package;
  if (!buildPackage(entries, store, key, &package)) {
    return failWith("cannot sign the package (is it larger than 2 GiB, or the key not 1024-bit RSA?)");
  }
  // trunc replaces any earlier file; checking the stream after close catches a failed open, write
  // or flush.
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
  out.close();
  if (!out) return failWith("cannot write " + output.string());
  printf("vpack: wrote %s (%zu members, %zu bytes)\n", output.string().c_str(), entries.size(), package.size());
  return 0;
}
