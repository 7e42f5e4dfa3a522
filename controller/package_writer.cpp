/*
 * Writes ZIP archives and turns them into signed, scrambled packages. Each ArchiveWriter::add call
 * appends one member's local header and data and remembers a Record; finish then writes the
 * central directory from those records, followed by the end record and its comment. sealPackage
 * digests the finished archive, appends the RSA signature over that digest and scrambles the whole
 * buffer, so finish has to run before sealing. buildPackage runs that whole path with the key's
 * note as the comment, and parseSigningKey and checkSigningKey read and vet a key beforehand.
 */
#include "controller/package_writer.h"

#include <zlib.h>

#include <cstdint>

#include "controller/package.h"
#include "package_test_key.h"

namespace {

// Little-endian, low byte first, keeping only the low 16 bits: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>* out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint16_t kVersionNeeded = 20;
// DOS dates pack year minus 1980 from bit 9, the month in bits 5 to 8 and the day in bits 0 to 4,
// so this is 33.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01

// Raw deflate (no zlib header), as the player inflates it.
bool deflateRaw(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  z_stream stream{};
  // Window bits of -15 select raw deflate with a 32 KiB window; 8 is the memory level.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // deflateBound is the worst-case output size, so a single Z_FINISH call can finish the stream;
  // total_out then trims the buffer.
  out->resize(deflateBound(&stream, static_cast<uLong>(size)));
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out->data();
  stream.avail_out = static_cast<uInt>(out->size());
  const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  out->resize(stream.total_out);
  deflateEnd(&stream);
  return done;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Right-aligns a big-endian hex number into 128 bytes.
bool parseHex(const std::string& hex, uint8_t out[kSignatureSize]) {
  // 256 hex digits fill all 128 bytes.
  if (hex.empty() || hex.size() > 2 * kSignatureSize) return false;
  for (size_t i = 0; i < kSignatureSize; ++i) out[i] = 0;
  size_t nibble = 0;
  // Walks from the last digit: even nibbles fill a byte's low half and odd ones its high half. For
  // "1A3", '3' and 'A' make out[127] = 0xA3, then '1' makes out[126] = 0x01.
  for (size_t i = hex.size(); i-- > 0; ++nibble) {
    const int v = hexDigit(hex[i]);
    if (v < 0) return false;
    out[kSignatureSize - 1 - nibble / 2] |= static_cast<uint8_t>(nibble % 2 ? v << 4 : v);
  }
  return true;
}

}  // namespace

bool parseSigningKey(const std::string& text, SigningKey* key, std::string* error) {
  bool haveN = false, haveD = false;
  size_t start = 0;
  // The <= also handles a last line with no newline; a trailing newline leaves an empty final
  // line, which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line;
    for (size_t i = start; i < end; ++i) {
      // Spaces, tabs and CRs are dropped anywhere in the line, so "n = AB" reads as "n=AB".
      if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') line += text[i];
    }
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // A bare hex line is taken as a public key file. A line with no '=' that is not hex falls
    // through to the unreadable-line error.
    if (line.find('=') == std::string::npos && parseHex(line, key->modulus)) {
      if (error)
        *error =
            "this is a public key file (a modulus alone): sign with the private key file, which has n= and d= lines";
      return false;
    }
    bool ok = false;
    // A repeated n= or d= line overwrites the earlier one.
    if (line.compare(0, 2, "n=") == 0) {
      ok = parseHex(line.substr(2), key->modulus);
      haveN = ok;
    } else if (line.compare(0, 2, "d=") == 0) {
      ok = parseHex(line.substr(2), key->privateExponent);
      haveD = ok;
    }
    if (!ok) {
      if (error) *error = "unreadable key line \"" + line.substr(0, 40) + "\"";
      return false;
    }
  }
  if (haveN && !haveD) {
    if (error) *error = "this is a public key (n= without d=): sign with the private key, which has a d= line too";
    return false;
  }
  if (!haveN || !haveD) {
    if (error) *error = "a key needs an n= (modulus) and a d= (private exponent) line";
    return false;
  }
  return true;
}

bool checkSigningKey(const SigningKey& key, std::string* error) {
  // A top byte of at least 0x80 sets bit 1023, so the modulus is exactly 1024 bits long.
  if (key.modulus[0] < 0x80) {
    if (error) *error = "the modulus n is not a 1024-bit number (a key's n has 256 hex digits, the first 8 or more)";
    return false;
  }
  // A signature made with d must verify with n and the exponent 65537, as
  // the player checks it; otherwise every player refuses what is signed.
  uint8_t digest[kDigestSize];
  // A fixed digest, so the same key always gives the same verdict.
  for (size_t i = 0; i < kDigestSize; ++i) digest[i] = static_cast<uint8_t>(0xA5 ^ (i * 37));
  uint8_t signature[kSignatureSize];
  if (!signPackageDigest(digest, key.modulus, key.privateExponent, signature) ||
      !verifyPackageSignature(digest, signature, key.modulus)) {
    if (error) *error = "n and d do not belong together: a signature made with this d does not verify with this n";
    return false;
  }
  return true;
}

const SigningKey& testSigningKey() {
  // The key is parsed on the first call only; later calls return the same object.
  static const SigningKey key = [] {
    SigningKey k{};
    parseSigningKey(kTestPrivateKey, &k);
    return k;
  }();
  return key;
}

void ArchiveWriter::add(const std::string& name, const uint8_t* data, size_t size, bool store) {
  Record record;
  record.name = name;
  // The offset points at this member's local header, written next; the central directory copies
  // it.
  record.offset = static_cast<uint32_t>(bytes_.size());
  record.crc = static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
  record.uncompressed = static_cast<uint32_t>(size);
  std::vector<uint8_t> packed;
  // The data is stored when asked, when it is empty, when deflate fails, or when deflating does
  // not shrink it; method 8 is deflate and 0 is stored.
  const bool deflated = !store && size > 0 && deflateRaw(data, size, &packed) && packed.size() < size;
  record.method = deflated ? 8 : 0;
  record.compressed = static_cast<uint32_t>(deflated ? packed.size() : size);

  put32(&bytes_, kLocalHeaderSignature);
  put16(&bytes_, kVersionNeeded);
  put16(&bytes_, 0);  // flags: sizes are in this header, no data descriptor
  put16(&bytes_, record.method);
  put16(&bytes_, 0);  // time
  put16(&bytes_, kDosDate);
  put32(&bytes_, record.crc);
  put32(&bytes_, record.compressed);
  put32(&bytes_, record.uncompressed);
  put16(&bytes_, static_cast<uint32_t>(name.size()));
  put16(&bytes_, 0);  // no extra field
  bytes_.insert(bytes_.end(), name.begin(), name.end());
  if (deflated) {
    bytes_.insert(bytes_.end(), packed.begin(), packed.end());
  } else if (size) {
    bytes_.insert(bytes_.end(), data, data + size);
  }
  records_.push_back(record);
}

void ArchiveWriter::finish(const std::string& comment) {
  // The central directory's offset and, below, its length both go into the end record.
  const uint32_t start = static_cast<uint32_t>(bytes_.size());
  for (const Record& r : records_) {
    put32(&bytes_, kCentralSignature);
    put16(&bytes_, kVersionNeeded);  // made by
    put16(&bytes_, kVersionNeeded);
    put16(&bytes_, 0);
    put16(&bytes_, r.method);
    put16(&bytes_, 0);
    put16(&bytes_, kDosDate);
    put32(&bytes_, r.crc);
    put32(&bytes_, r.compressed);
    put32(&bytes_, r.uncompressed);
    put16(&bytes_, static_cast<uint32_t>(r.name.size()));
    put16(&bytes_, 0);  // extra
    put16(&bytes_, 0);  // comment
    put16(&bytes_, 0);  // disk
    put16(&bytes_, 0);  // internal attributes
    put32(&bytes_, 0);  // external attributes
    put32(&bytes_, r.offset);
    bytes_.insert(bytes_.end(), r.name.begin(), r.name.end());
  }
  const uint32_t length = static_cast<uint32_t>(bytes_.size()) - start;
  put32(&bytes_, kEndRecordSignature);
  // Disk numbers are 0, and the entry count appears twice: once for this disk and once for the
  // total.
  put16(&bytes_, 0);
  put16(&bytes_, 0);
  put16(&bytes_, static_cast<uint32_t>(records_.size()));
  put16(&bytes_, static_cast<uint32_t>(records_.size()));
  put32(&bytes_, length);
  put32(&bytes_, start);
  // The comment length field is 16 bits, so longer comments are cut to 65535 bytes.
  const size_t kept = comment.size() < 0xFFFF ? comment.size() : 0xFFFF;
  put16(&bytes_, static_cast<uint32_t>(kept));
  bytes_.insert(bytes_.end(), comment.begin(), comment.begin() + static_cast<std::ptrdiff_t>(kept));
}

bool sealPackage(std::vector<uint8_t>* archive, const SigningKey& key) {
  // The player counts package bytes in a signed 32-bit size.
  if (archive->size() > static_cast<size_t>(INT32_MAX) - kSignatureSize) return false;
  uint8_t digest[kDigestSize];
  // The digest covers the whole archive, including the key note in its comment, and the signature
  // is appended after it; scrambling then covers both.
  digestPackage(archive->data(), archive->size(), digest);
  uint8_t signature[kSignatureSize];
  if (!signPackageDigest(digest, key.modulus, key.privateExponent, signature)) return false;
  archive->insert(archive->end(), signature, signature + kSignatureSize);
  scramblePackage(archive->data(), archive->size());
  return true;
}

bool buildPackage(const std::vector<PackageEntry>& entries, bool store, const SigningKey& key,
                  std::vector<uint8_t>* package) {
  ArchiveWriter writer;
  for (const PackageEntry& entry : entries) writer.add(entry, store);
  char note[kKeyNoteSize];
  packageKeyNote(key.modulus, note);
  // The note carries no NUL, so its length is given explicitly.
  writer.finish(std::string(note, kKeyNoteSize));
  // On failure *package is left untouched.
  if (!sealPackage(&writer.bytes(), key)) return false;
  package->swap(writer.bytes());
  return true;
}
