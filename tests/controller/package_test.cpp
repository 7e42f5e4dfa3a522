/*
 * Checks how the player handles packages: the scrambling pass, the digest and its signature,
 * opening a package through RecordingController, the config.xml version rule, and how readFile
 * finds members in the archive. Packages come from testpkg and ArchiveWriter. Some archives are
 * built by hand from raw local headers and then sealed with sealArchive, so they pass the
 * signature check and reach the member walk. expectRefused fixes the shape every refusal must
 * have: no package, a stopped load, one "Problem reading" format and a given screen text. Failures
 * and formats are the reports RecordingController keeps, in the order they were made.
 */
#include "controller/package.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "controller/ctrl_generic.h"
#include "controller/package_crypto.h"
#include "controller/package_writer.h"
#include "controller/test_seam.h"
#include "platform/testing.h"
#include "support/test_package.h"

using testpkg::RecordingController;

namespace {

// The format every refusal records; expectRefused requires it to be the only entry in formats.
const char kProblem[] = "Problem reading %s.\nCheck with your content provider.";
// Screen text for packages refused before config.xml is read: empty, too short, unsigned, junk,
// damaged or foreign signature, tampered content.
const char kCorrupted[] = "Error opening the file, the file is corrupted.\nPlease check with your content provider.";
// Screen text for refusals about config.xml, and for a failure after the open has left load state
// 1, as an unknown compression method does.
const char kIncompatible[] = "You are trying to open a file not compatible with your player.";

// Deterministic per seed, so a failing size reproduces; each char keeps only the low 8 bits of an
// mt19937 output.
std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// The scrambling pass written out on its own, to check the player's against:
// a multiply-with-carry generator from 13572468, one step per byte, whose low
// byte is XORed into the data from the last byte to the first.
void referenceScramble(uint8_t* data, size_t size) {
  uint32_t z = 13572468;
  // The i-- > 0 form makes size 0 run no steps and keeps the unsigned index from wrapping below
  // zero.
  for (size_t i = size; i-- > 0;) {
    // Worked step from the seed: 13572468 & 0xFFFF is 6516 and 13572468 >> 16 is 207, so z becomes
    // 18000 * 6516 + 207 = 117288207, whose low byte 15 is XORed into the last data byte. The
    // largest value, 18000 * 65535 + 65535, stays below 2^32, so z never wraps.
    z = 18000 * (z & 0xFFFF) + (z >> 16);
    data[i] ^= static_cast<uint8_t>(z & 0xFF);
  }
}

// The return of openPackage is ignored; callers judge the open by package() and by the recorded
// reports.
std::unique_ptr<RecordingController> openBytes(const std::vector<uint8_t>& bytes) {
  auto c = std::make_unique<RecordingController>();
  c->openPackage(testpkg::toBuffer(bytes));
  return c;
}

// The one refusal report, the package dropped, the content stopped.
void expectRefused(const RecordingController& c, const char* screenText) {
  EXPECT_EQ(c.package(), nullptr);
  EXPECT_TRUE(c.load().stopped);
  // ASSERT rather than EXPECT: a second refusal report would make formats[0] checks misleading, so
  // the test stops here.
  ASSERT_EQ(c.formats.size(), 1u);
  EXPECT_EQ(c.formats[0], kProblem);
  // Checked non-empty first so that a missing screen text fails plainly before the string
  // comparison.
  ASSERT_FALSE(c.load().failureText.empty());
  EXPECT_STREQ(c.load().failureText.c_str(), screenText);
}

// A raw local header for hand-made (hostile) archives.
void putHeader(std::vector<uint8_t>* a, uint16_t method, uint32_t compressed, uint32_t uncompressed,
               const std::string& name, uint16_t extra = 0, uint16_t nameLength = 0xFFFF) {
  // ZIP fields are little-endian, so the low byte is pushed first.
  auto put16 = [a](uint32_t v) {
    a->push_back(static_cast<uint8_t>(v));
    a->push_back(static_cast<uint8_t>(v >> 8));
  };
  // Composed from put16, low half first, which gives the little-endian 32-bit layout.
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  // The ZIP local file header signature, "PK\3\4" on disk.
  put32(0x04034b50);
  // The fixed fields after the signature: version needed, flags, method, time, date and CRC. All
  // except method are written as constants.
  put16(20);
  put16(0);
  put16(method);
  put16(0);
  put16(0);
  put32(0);
  put32(compressed);
  put32(uncompressed);
  // 0xFFFF is a sentinel meaning "use the real name length". Any other value is written as is, so
  // a header can claim a name that runs past the bytes that follow.
  put16(nameLength == 0xFFFF ? name.size() : nameLength);
  put16(extra);
  // No extra-field bytes are ever written, so a nonzero extra claims whatever follows the name, or
  // bytes past the end.
  a->insert(a->end(), name.begin(), name.end());
}

// Returns the member as a string, or "<missing>" when readFile leaves data null, in which case
// size must also have been set to 0 from its -1 start.
std::string readMember(CTRL_Generic& c, const char* name, bool* mustFree = nullptr, bool text = false) {
  uint8_t* data = nullptr;
  int32_t size = -1;
  // readFile's result says whether the block is the caller's to free: stored members point into
  // the package itself.
  bool owned = c.readFile(name, &data, &size, text);
  if (mustFree) *mustFree = owned;
  std::string s = data ? std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)) : "<missing>";
  if (!data) {
    EXPECT_EQ(size, 0);
  }
  // Only an owned block is freed; a pointer into the package must be left alone.
  if (owned) free(data);
  return s;
}

}  // namespace

TEST(PackageScramble, MatchesTheSerialKeyStreamAndIsItsOwnInverse) {
  // Sizes include 0, the neighbours of 8, 64 and 128, odd primes, and 2^20, so every way of
  // splitting the work into whole blocks and a leftover tail is compared against the byte loop.
  for (size_t size : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{127}, size_t{128}, size_t{63},
                      size_t{64}, size_t{65}, size_t{1023}, size_t{4099}, size_t{100003}, size_t{1} << 20}) {
    // Seeding with the size gives each length different data that is still the same on every run.
    std::string original = randomBytes(size, static_cast<unsigned>(size));
    std::vector<uint8_t> fast(original.begin(), original.end()), slow = fast;
    scramblePackage(fast.data(), fast.size());
    referenceScramble(slow.data(), slow.size());
    ASSERT_EQ(fast, slow) << "size " << size;
    // XORing the same key stream a second time restores the input, so a second pass must give back
    // the original.
    scramblePackage(fast.data(), fast.size());
    EXPECT_EQ(std::string(fast.begin(), fast.end()), original) << "size " << size;
  }
}

TEST(PackageSignature, SignedDigestVerifiesAndAnyOtherDoesNot) {
  const SigningKey& key = testSigningKey();
  uint8_t digest[kDigestSize];
  // Digest of the three bytes "abc", with no terminating NUL.
  digestPackage(reinterpret_cast<const uint8_t*>("abc"), 3, digest);
  // RFC 1321's test vector for "abc".
  const uint8_t abc[kDigestSize] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                    0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  ASSERT_EQ(memcmp(digest, abc, kDigestSize), 0);
  uint8_t signature[kSignatureSize];
  // Signing needs the private exponent; verifying below uses the modulus alone.
  ASSERT_TRUE(signPackageDigest(digest, key.modulus, key.privateExponent, signature));
  EXPECT_TRUE(verifyPackageSignature(digest, signature, key.modulus));
  // A one-bit change in the last digest byte must make the same signature fail.
  digest[15] ^= 1;
  EXPECT_FALSE(verifyPackageSignature(digest, signature, key.modulus));
}

// The parameter is the store flag: true stores every member, false deflates them.
class PackageRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(PackageRoundTrip, EveryMemberReadsBackByteForByte) {
  const bool store = GetParam();
  // A short script, a highly repetitive text that deflates well, random bytes and an empty member.
  const std::map<std::string, std::string> members = {
      {"init.lua", "function startup() end\n"},
      {"models/scene.xml", std::string(20000, 'a') + "<b/>" + std::string(3000, 'c')},
      {"noise.bin", randomBytes(5000, 7)},  // does not shrink: stored either way
      {"empty.txt", ""},
  };
  auto c = testpkg::openMembers(members, store);
  ASSERT_NE(c->package(), nullptr);
  EXPECT_FALSE(c->load().stopped);
  EXPECT_EQ(c->load().state, 1);
  for (const auto& m : members) {
    // An empty member reads as missing (see below), so the byte-for-byte check skips it.
    if (m.second.empty()) continue;
    bool mustFree = false;
    EXPECT_EQ(readMember(*c, m.first.c_str(), &mustFree), m.second) << m.first;
    // Only inflated members are new blocks; stored ones point into the package.
    EXPECT_EQ(mustFree, !store && m.first == "models/scene.xml") << m.first;
  }
  // Non-null data and a nonzero size are preset so that the test can see readFile overwrite the
  // size.
  uint8_t* data = reinterpret_cast<uint8_t*>(1);
  int32_t size = 5;
  // False: there is no block to free for an empty member.
  EXPECT_FALSE(c->readFile("empty.txt", &data, &size, false));
  EXPECT_EQ(size, 0);  // an empty member reads as missing to callers that test the size
  EXPECT_TRUE(c->failures.empty());
}

INSTANTIATE_TEST_SUITE_P(StoredAndDeflated, PackageRoundTrip, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Stored" : "Deflated"; });

TEST(PackageOpen, StoredMemberPointsIntoThePackage) {
  auto c = testpkg::openMembers({{"a.txt", "hello\n"}}, true);
  ASSERT_NE(c->package(), nullptr);
  uint8_t* data = nullptr;
  int32_t size = 0;
  EXPECT_FALSE(c->readFile("a.txt", &data, &size, false));
  // The returned range must lie wholly inside the package buffer, which is what makes a stored
  // member free of any copy.
  EXPECT_GE(data, c->package()->data);
  EXPECT_LE(data + size, c->package()->data + c->package()->size);
}

TEST(PackageOpen, AnyFlippedByteIsRefused) {
  const std::vector<uint8_t> good = testpkg::makePackage({{"config.xml", testpkg::kConfigXml}});
  ASSERT_TRUE(openBytes(good)->package());
  // Every byte: archive, central directory and signature block alike.
  for (size_t i = 0; i < good.size(); ++i) {
    std::vector<uint8_t> bad = good;
    // XOR 0x20 flips one bit. Every position, from the first archive byte to the last signature
    // byte, must lead to the same corrupted refusal.
    bad[i] ^= 0x20;
    auto c = openBytes(bad);
    SCOPED_TRACE("byte " + std::to_string(i) + " of " + std::to_string(good.size()));
    expectRefused(*c, kCorrupted);
  }
}

TEST(PackageOpen, SignatureFromAnotherKeyIsRefused) {
  SigningKey other = testSigningKey();
  // buildPackage still produces a signature with this key, but verification against the player's
  // key must reject it.
  other.modulus[0] ^= 0x40;  // a different modulus: signs, but not for our key
  std::vector<PackageEntry> entries = {{"config.xml", testpkg::kConfigXml}};
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(buildPackage(entries, false, other, &bytes));
  expectRefused(*openBytes(bytes), kCorrupted);
}

TEST(PackageOpen, TooShortOrEmptyIsRefused) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{30}, size_t{127}}) {
    SCOPED_TRACE(n);
    // Lengths 0 to 127 are all refused as corrupted; 30 bytes is the "short" case whose log line
    // appears in the refusal test below.
    expectRefused(*openBytes(std::vector<uint8_t>(n, 0x50)), kCorrupted);
  }
  auto c = std::make_unique<RecordingController>();
  // A null buffer makes openPackage return false, yet it still files the full single refusal.
  EXPECT_FALSE(c->openPackage(nullptr));
  expectRefused(*c, kCorrupted);
}

TEST(PackageOpen, RefusalReportsOnceEvenAfterAnEarlierFailure) {
  // A config.xml without a final line end is reported, then refused because
  // its last character is gone: the refusal still comes once, the first
  // report is the one kept.
  auto c = testpkg::openMembers({{"config.xml", "<trelm><version/></trelm>"}});
  EXPECT_EQ(c->package(), nullptr);
  // Two reports: the missing final newline when config.xml is read, then the refusal itself.
  ASSERT_EQ(c->failures.size(), 2u);
  EXPECT_EQ(c->failures[0], "No newline at end of file config.xml");
  // The refusal's format comes second, after the newline report's.
  EXPECT_EQ(c->formats[1], kProblem);
  EXPECT_STREQ(c->load().failureText.c_str(), kIncompatible);
}

TEST(PackageConfig, VersionRuleAndDocumentShape) {
  struct Case {
    const char* config;
    bool accepted;
    int major, minor, patch;
  };
  // The rule is accepted when (major, minor, patch) compares no greater than (1, 6, 4) in that
  // order. For 1.5.20, minor 5 < 6 decides before the patch is looked at; for 1.6.5 the patch
  // decides. Missing or non-numeric attributes read as 0. The root may be trelm or divu, and the
  // version element must be the root's direct child.
  const Case cases[] = {
      {"<trelm><version major=\"1\" minor=\"6\" patch=\"4\"/></trelm>\n", true, 1, 6, 4},
      {"<trelm><version major=\"1\" minor=\"6\" patch=\"5\"/></trelm>\n", false, 1, 6, 5},
      {"<trelm><version major=\"0\" minor=\"9\" patch=\"9\"/></trelm>\n", true, 0, 9, 9},
      {"<trelm><version major=\"1\" minor=\"5\" patch=\"20\"/></trelm>\n", true, 1, 5, 20},
      {"<trelm><version major=\"1\" minor=\"7\" patch=\"0\"/></trelm>\n", false, 1, 7, 0},
      {"<trelm><version major=\"2\"/></trelm>\n", false, 2, 0, 0},
      {"<trelm><version major=\"-3\" minor=\"99\"/></trelm>\n", true, -3, 99, 0},
      {"<trelm><version/></trelm>\n", true, 0, 0, 0},
      {"<trelm><version major=\"one\" minor=\"6\"/></trelm>\n", true, 0, 6, 0},
      {"<divu><version major=\"1\" minor=\"2\"/></divu>\n", true, 1, 2, 0},
      {"<?xml version=\"1.0\"?>\n<!-- c --><other/><trelm><x/><version minor=\"1\"/></trelm>\n", true, 0, 1, 0},
      {"<trelm><x><version/></x></trelm>\n", false, 0, 0, 0},  // not a child of the root
      {"<other><version/></other>\n", false, 0, 0, 0},
      {"<trelm><version/>\n", false, 0, 0, 0},  // parse error
      {"\n", false, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.config);
    auto c = testpkg::openMembers({{"config.xml", k.config}});
    EXPECT_EQ(c->package() != nullptr, k.accepted);
    // State 1 is reached whether or not the config is accepted.
    EXPECT_EQ(c->load().state, 1);
    if (k.accepted) {
      EXPECT_TRUE(c->failures.empty());
    } else {
      expectRefused(*c, kIncompatible);
    }
    // The version is read and kept even for a refused config; a config without a version element
    // leaves 0.0.0.
    EXPECT_EQ(c->version().major, k.major);
    EXPECT_EQ(c->version().minor, k.minor);
    EXPECT_EQ(c->version().patch, k.patch);
  }
}

TEST(PackageConfig, MissingOrEmptyConfigIsRefused) {
  // Both layouts are checked; a missing config.xml and a zero-length one are refused alike.
  for (bool store : {true, false}) {
    auto c = std::make_unique<RecordingController>();
    c->openPackage(testpkg::toBuffer(testpkg::makePackage({{"init.lua", "x\n"}}, store)));
    expectRefused(*c, kIncompatible);
    auto e = std::make_unique<RecordingController>();
    e->openPackage(testpkg::toBuffer(testpkg::makePackage({{"config.xml", ""}}, store)));
    expectRefused(*e, kIncompatible);
  }
}

// Every refusal keeps its one screen text and report, and the log says why
// in one line of its own.
TEST(PackageRefusal, TheLogNamesTheCause) {
  const std::vector<uint8_t> good = testpkg::makePackage({{"config.xml", testpkg::kConfigXml}});
  // An unsigned, unscrambled ZIP, so the log can tell a plain archive apart from junk.
  ArchiveWriter plain;
  plain.add("config.xml", reinterpret_cast<const uint8_t*>(testpkg::kConfigXml), strlen(testpkg::kConfigXml));
  plain.finish();
  std::vector<uint8_t> tampered = good;
  // Offset 40 lies within the first member's bytes, so the signature still parses but no longer
  // matches the content.
  tampered[40] ^= 0x01;  // inside the archive: the signature no longer covers it
  std::vector<uint8_t> badSignature = good;
  // XORing the whole trailing kSignatureSize bytes with 0x5A ruins the signature while keeping the
  // package's length.
  for (size_t i = badSignature.size() - kSignatureSize; i < badSignature.size(); ++i) badSignature[i] ^= 0x5A;
  // Sealed by another packer, without the note of its key: a damaged
  // signature cannot be told from another key's.
  std::vector<uint8_t> unnoted = testpkg::sealArchive(plain.bytes());
  for (size_t i = unnoted.size() - kSignatureSize; i < unnoted.size(); ++i) unnoted[i] ^= 0x5A;
  SigningKey other = testSigningKey();
  other.modulus[0] ^= 0x40;
  std::vector<uint8_t> otherKey;
  std::vector<PackageEntry> entries = {{"config.xml", testpkg::kConfigXml}};
  ASSERT_TRUE(buildPackage(entries, false, other, &otherKey));
  auto withConfig = [](const char* config) {
    return testpkg::makePackage({{"config.xml", config}, {"init.lua", "function startup() end\n"}});
  };
  // 600 random bytes: long enough to escape the "too short" message, so the log gives the plain
  // "not a package" cause.
  const std::string junk = randomBytes(600, 7);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* screen;
    const char* cause;
  };
  const Case cases[] = {
      {"empty", {}, kCorrupted, "Package refused: it is empty (the program carries no package)."},
      {"short", std::vector<uint8_t>(30, 0x50), kCorrupted,
       "Package refused: not a package of this player (30 bytes, too short for one)."},
      {"plain zip", plain.bytes(), kCorrupted,
       "Package refused: not a package of this player (a plain ZIP archive; packages are made with vpack)."},
      {"junk", std::vector<uint8_t>(junk.begin(), junk.end()), kCorrupted,
       "Package refused: not a package of this player."},
      {"bad signature", badSignature, kCorrupted,
       "Package refused: its signature is damaged (the package was signed for this player's key)."},
      {"bad signature, no key note", unnoted, kCorrupted,
       "Package refused: its signature does not match this player's key, or it is damaged."},
      {"other key", otherKey, kCorrupted, "Package refused: its signature does not match this player's key."},
      {"tampered", tampered, kCorrupted, "Package refused: its content changed after it was signed."},
      {"no config", testpkg::makePackage({{"init.lua", "function startup() end\n"}}), kIncompatible,
       "Package refused: no config.xml in it."},
      {"unclosed", withConfig("<trelm>\n<version major=\"1\">\n</trelm>\n"), kIncompatible,
       "Package refused: config.xml is not well-formed (line 3: Error reading end tag.)."},
      {"no root", withConfig("<other><version/></other>\n"), kIncompatible,
       "Package refused: config.xml has no trelm root element."},
      {"no version", withConfig("<trelm><x/></trelm>\n"), kIncompatible,
       "Package refused: config.xml has no version element."},
      {"newer", withConfig("<trelm><version major=\"1\" minor=\"7\" patch=\"0\"/></trelm>\n"), kIncompatible,
       "Package refused: its version 1.7.0 is newer than 1.6.4."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Collects the log written while this one case opens its package.
    vsplat::DebugCapture log;
    auto c = openBytes(k.bytes);
    expectRefused(*c, k.screen);
    EXPECT_NE(log.text().find(k.cause), std::string::npos) << log.text();
    // The refusal's own lines stay, after the cause.
    EXPECT_LT(log.text().find(k.cause), log.text().find("Problem reading")) << log.text();
  }
  // A good package must open without writing any "Package refused" line.
  vsplat::DebugCapture log;
  EXPECT_TRUE(openBytes(good)->package());
  EXPECT_EQ(log.text().find("Package refused"), std::string::npos) << log.text();
}

TEST(PackageReadFile, OnlyTheExactNameMatches) {
  auto c = testpkg::openMembers({{"init.lua", "a\n"}, {"lib/", ""}, {"a.lua", "b\n"}});
  ASSERT_NE(c->package(), nullptr);
  EXPECT_EQ(readMember(*c, "init.lua"), "a\n");
  // Each name differs from a member by a prefix, letter case, one missing or one extra character,
  // emptiness, or a path under the "lib/" member. No partial or case-folded match is accepted.
  for (const char* name : {"./init.lua", "INIT.LUA", "init.lu", "init.luax", "", "lib/x.lua", "a.lua.txt"}) {
    EXPECT_EQ(readMember(*c, name), "<missing>") << name;
  }
  EXPECT_TRUE(c->failures.empty());
}

TEST(PackageReadFile, WalkStopsAtTheFirstNonHeaderAndFirstNameWins) {
  ArchiveWriter w;
  w.add("config.xml", reinterpret_cast<const uint8_t*>(testpkg::kConfigXml), strlen(testpkg::kConfigXml));
  // The same name is added twice with different contents; the lookup must return the first.
  w.add("twice.txt", reinterpret_cast<const uint8_t*>("first\n"), 6, true);
  w.add("twice.txt", reinterpret_cast<const uint8_t*>("second\n"), 7, true);
  w.add("before.txt", reinterpret_cast<const uint8_t*>("ok\n"), 3, true);
  // Looks like the start of a signature but is not a local header. The walk stops here, so members
  // after it are unreachable.
  w.bytes().insert(w.bytes().end(), {'P', 'K', 0, 0});  // not a local header
  w.add("after.txt", reinterpret_cast<const uint8_t*>("hidden\n"), 7, true);
  w.finish();
  // Added after finish(), so this member sits beyond what finish() wrote and must not be found.
  w.add("beyond.txt", reinterpret_cast<const uint8_t*>("beyond\n"), 7, true);
  auto c = openBytes(testpkg::sealArchive(w.bytes()));
  ASSERT_NE(c->package(), nullptr);
  EXPECT_EQ(readMember(*c, "twice.txt"), "first\n");
  EXPECT_EQ(readMember(*c, "before.txt"), "ok\n");
  EXPECT_EQ(readMember(*c, "after.txt"), "<missing>");
  EXPECT_EQ(readMember(*c, "beyond.txt"), "<missing>");
}

TEST(PackageReadFile, HeadersReachingPastThePackageFindNothing) {
  // Each archive ends with a header whose name, extra field or data would
  // run past the end; sizes near 2^32 must not wrap an offset sum back inside.
  struct Case {
    const char* what;
    uint32_t compressed;
    uint16_t extra;
    uint16_t nameLength;
  };
  const Case cases[] = {
      {"name past the end", 0, 0, 60000},           {"extra past the end", 0, 60000, 0xFFFF},
      {"data past the end", 1000000, 0, 0xFFFF},    {"data size wrapping 32 bits", 0xFFFFFFF0u, 0, 0xFFFF},
      {"data size 2^32-1", 0xFFFFFFFFu, 0, 0xFFFF},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ArchiveWriter w;
    w.add("config.xml", reinterpret_cast<const uint8_t*>(testpkg::kConfigXml), strlen(testpkg::kConfigXml));
    std::vector<uint8_t>& a = w.bytes();
    // Method 0 (stored), with equal compressed and uncompressed sizes. Only the name length or
    // extra length is forced, depending on the case.
    putHeader(&a, 0, k.compressed, k.compressed, "bad.txt", k.extra, k.nameLength);
    // A few trailing bytes, so the package does not end exactly at the bad header.
    a.insert(a.end(), {'x', 'y', 'z', '\n'});
    auto c = openBytes(testpkg::sealArchive(a));
    ASSERT_NE(c->package(), nullptr);
    EXPECT_EQ(readMember(*c, "bad.txt"), "<missing>");
    // A name that exists nowhere makes the walk go through the bad header and must still end
    // cleanly.
    EXPECT_EQ(readMember(*c, "zzz"), "<missing>");
  }
}

TEST(PackageReadFile, UntrustworthyDeflatedSizes) {
  const std::string text = "some text that deflates, some text that deflates, some text.\n";
  std::vector<uint8_t> packed;
  {
    ArchiveWriter probe;
    probe.add("t", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::vector<uint8_t>& b = probe.bytes();
    // Offset 8 of the 30-byte local header is the low byte of the method field; 8 means deflate.
    ASSERT_EQ(b[8], 8);  // deflated
    // 31 skips the 30-byte fixed header plus the 1-byte name "t". finish() is never called, so
    // packed holds the deflated data alone.
    packed.assign(b.begin() + 31, b.end());
  }
  ArchiveWriter w;
  w.add("config.xml", reinterpret_cast<const uint8_t*>(testpkg::kConfigXml), strlen(testpkg::kConfigXml));
  std::vector<uint8_t>& a = w.bytes();
  // Builds a deflate header that claims `claimed` uncompressed bytes for the first `keep` bytes of
  // packed.
  auto member = [&](const std::string& name, uint32_t claimed, size_t keep) {
    putHeader(&a, 8, static_cast<uint32_t>(keep), claimed, name);
    a.insert(a.end(), packed.begin(), packed.begin() + static_cast<long>(keep));
  };
  // Sizes that are negative as int32 (0x80000000 and 0xFFFFFFFF) and zero, one claim 500 bytes too
  // long, and one with half its compressed data cut off.
  member("negative", 0x80000000u, packed.size());
  member("minus-one", 0xFFFFFFFFu, packed.size());
  member("zero", 0, packed.size());
  member("longer", static_cast<uint32_t>(text.size() + 500), packed.size());
  member("truncated", static_cast<uint32_t>(text.size()), packed.size() / 2);
  // Inflating yields at most 1032 bytes per compressed byte: a claim beyond
  // that (plus 1 KiB of slack) is a lie, not a block to zero-fill.
  const uint32_t most = static_cast<uint32_t>(1032 * packed.size() + 1024);
  member("most", most, packed.size());
  member("lying", most + 1, packed.size());
  // Four 0xFF bytes are not a usable deflate stream; the claimed 300 bytes come back as zeros.
  putHeader(&a, 8, 4, 300, "garbage");
  a.insert(a.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  auto c = openBytes(testpkg::sealArchive(a));
  ASSERT_NE(c->package(), nullptr);

  // These claims are refused outright: readFile reports them missing and hands back no block to
  // free.
  for (const char* name : {"negative", "minus-one", "zero", "lying"}) {
    bool mustFree = true;
    EXPECT_EQ(readMember(*c, name, &mustFree), "<missing>") << name;
    EXPECT_FALSE(mustFree);
  }
  // Bytes inflation never wrote are zeros, never leftovers of the heap.
  std::string longer = readMember(*c, "longer");
  EXPECT_EQ(longer, text + std::string(500, '\0'));
  std::string truncated = readMember(*c, "truncated");
  ASSERT_EQ(truncated.size(), text.size());
  // Half the compressed stream decodes to an unknown length of prefix, so only the first 10
  // characters are compared. The tail, including the last byte, must be zero.
  EXPECT_EQ(text.compare(0, 10, truncated, 0, 10), 0);
  EXPECT_EQ(truncated.back(), '\0');
  EXPECT_EQ(readMember(*c, "garbage"), std::string(300, '\0'));
  EXPECT_EQ(readMember(*c, "most"), text + std::string(most - text.size(), '\0'));
  EXPECT_TRUE(c->failures.empty());
}

TEST(PackageReadFile, UnknownMethodIsReportedAndMissing) {
  ArchiveWriter w;
  w.add("config.xml", reinterpret_cast<const uint8_t*>(testpkg::kConfigXml), strlen(testpkg::kConfigXml));
  // Method 12 is not one the reader inflates or stores.
  putHeader(&w.bytes(), 12, 3, 3, "odd.bin");
  w.bytes().insert(w.bytes().end(), {1, 2, 3});
  auto c = openBytes(testpkg::sealArchive(w.bytes()));
  ASSERT_NE(c->package(), nullptr);
  bool mustFree = true;
  EXPECT_EQ(readMember(*c, "odd.bin", &mustFree), "<missing>");
  EXPECT_FALSE(mustFree);
  ASSERT_EQ(c->failures.size(), 1u);
  EXPECT_EQ(c->failures[0], "Unknown compression type for file odd.bin");
  EXPECT_TRUE(c->load().stopped);
  EXPECT_STREQ(c->load().failureText.c_str(), kIncompatible);  // load state 1 after the open
}

TEST(PackageReadFile, TextModeEndsTheTextAtTheLastByte) {
  struct Case {
    std::string member;
    bool reported;
  };
  // Endings "\n", "\r" and "\0" pass silently; any other last byte is reported as a missing
  // newline.
  const Case cases[] = {{"line\n", false}, {"line\r", false}, {std::string("line\0", 5), false}, {"linex", true}};
  for (bool store : {true, false}) {
    for (const Case& k : cases) {
      // Long enough that the deflated form is what gets read when not storing.
      std::string body = std::string(200, 'a') + k.member;
      auto c = testpkg::openMembers({{"t.txt", body}}, store);
      ASSERT_NE(c->package(), nullptr);
      uint8_t* data = nullptr;
      int32_t size = 0;
      bool mustFree = c->readFile("t.txt", &data, &size, true);
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(size, static_cast<int32_t>(body.size()));
      // Text mode writes a NUL over the last byte, so the C string stops one short of the body
      // while size still counts the whole body.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), body.substr(0, body.size() - 1));
      if (mustFree) free(data);
      ASSERT_EQ(c->failures.size(), k.reported ? 1u : 0u);
      if (k.reported) {
        EXPECT_EQ(c->failures[0], "No newline at end of file t.txt");
      }
    }
  }
}

TEST(ControllerFail, OnlyTheFirstFailureCounts) {
  RecordingController c;
  // At load state 2 the first failure sets the "Error loading" screen text and stops the load.
  CTRL_TestSeam::setLoadState(c, 2);
  c.fail("script error %d", 1);
  EXPECT_TRUE(c.load().stopped);
  EXPECT_STREQ(c.load().failureText.c_str(), "Error loading the file.\nPlease check with your content provider.");
  // A later failure at state 3 leaves the first failure's text in place.
  CTRL_TestSeam::setLoadState(c, 3);
  c.fail("another");
  EXPECT_STREQ(c.load().failureText.c_str(), "Error loading the file.\nPlease check with your content provider.");
}
