/*
 * Checks Fernet encryption against Python's cryptography package, a known token and its own
 * streaming form. The interop tests exchange numbered files in a temporary folder with a Python
 * script, one direction per test, using one shared key file. The other tests fix the time and the
 * initialisation vector where tokens have to be compared exactly, and damage tokens or keys to see
 * that decrypting or constructing throws.
 */
#include "core/fernet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "core/base64.h"
#include "support/temp_dir.h"

namespace {

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

// The same length and seed give the same bytes on every call, so a test can rebuild the expected
// value instead of keeping it.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Lengths around the block size, an empty value, binary bytes and one large value that spans
// many internal slices.
const size_t kLengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 100, 48 * 1024 - 1, 48 * 1024 + 5, 300001};
constexpr size_t kCases = std::size(kLengths);

// Runs python-cryptography's Fernet with the folder's key over files i.plain (encrypt, into
// i.token) or i.token (decrypt, into i.plain) for every case; returns the exit status.
int python_fernet(const TempDir& dir, const char* action) {
  // The script finds the key and the numbered files in the folder given as its first argument,
  // then takes the action and the number of cases.
  const std::string script =
      "import sys, pathlib\n"
      "from cryptography.fernet import Fernet\n"
      "d = pathlib.Path(sys.argv[1]); f = Fernet(d.joinpath('key').read_bytes())\n"
      "for i in range(int(sys.argv[3])):\n"
      "    p, t = d.joinpath(f'{i}.plain'), d.joinpath(f'{i}.token')\n"
      "    if sys.argv[2] == 'encrypt': t.write_bytes(f.encrypt(p.read_bytes()))\n"
      "    else: p.write_bytes(f.decrypt(t.read_bytes()))\n";
  write_file(dir / "oracle.py", script);
  // The single quotes keep a folder path with spaces together as one shell argument.
  const std::string cmd = "/usr/bin/python3 '" + (dir / "oracle.py").string() + "' '" + dir.path().string() +
                          "' " + action + " " + std::to_string(kCases);
  // An uncaught Python exception, such as a refused token, gives a non-zero status, so zero means
  // that every case went through.
  return std::system(cmd.c_str());
}

// The index is also the seed: the writing loop and the comparing loop get equal bytes for a case
// without sharing them.
std::string case_plain(size_t i) { return random_bytes(kLengths[i], static_cast<unsigned>(i)); }

TEST(FernetInterop, TokensMadeHereDecryptInPython) {
  TempDir dir;
  const std::string key = core::Fernet::generate_key();
  write_file(dir / "key", key);
  core::Fernet f(key);
  for (size_t i = 0; i < kCases; ++i) write_file(dir / (std::to_string(i) + ".token"), f.encrypt(case_plain(i)));
  // This stops the test on failure, because the loop below reads files that only a successful
  // script has written.
  ASSERT_EQ(python_fernet(dir, "decrypt"), 0);
  for (size_t i = 0; i < kCases; ++i)
    EXPECT_EQ(read_file(dir / (std::to_string(i) + ".plain")), case_plain(i)) << "length " << kLengths[i];
}

TEST(FernetInterop, TokensMadeInPythonDecryptHere) {
  TempDir dir;
  const std::string key = core::Fernet::generate_key();
  write_file(dir / "key", key);
  core::Fernet f(key);
  for (size_t i = 0; i < kCases; ++i) write_file(dir / (std::to_string(i) + ".plain"), case_plain(i));
  ASSERT_EQ(python_fernet(dir, "encrypt"), 0);
  for (size_t i = 0; i < kCases; ++i)
    EXPECT_EQ(f.decrypt(read_file(dir / (std::to_string(i) + ".token"))), case_plain(i)) << "length " << kLengths[i];
}

// The published known-answer vector of the token format.
TEST(Fernet, MatchesPublishedVector) {
  core::Fernet f("cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=");
  std::array<uint8_t, 16> iv{};
  // The vector is the bytes 0 to 15. Together with the fixed time it makes the token repeatable,
  // which a fresh random vector would not.
  for (uint8_t i = 0; i < 16; ++i) iv[i] = i;
  const std::string token =
      "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJobwOz7JcbmrR64jVmpU4IwqDA==";
  EXPECT_EQ(f.encrypt_at("hello", 499162800, iv), token);
  EXPECT_EQ(f.decrypt(token), "hello");
}

// A token written piece by piece, through update() or through its two halves cipher() and
// seal(), is the token of the whole value, for pieces that split blocks and Base64 groups.
TEST(Fernet, StreamedTokenIsTheWholeTokenWhateverThePieces) {
  core::Fernet f(core::Fernet::generate_key());
  const std::array<uint8_t, 16> iv{9, 8, 7};
  for (const size_t length : {size_t{0}, size_t{1}, size_t{47}, size_t{100}, size_t{300001}})
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{16}, size_t{4097}, size_t{1} << 20})
      for (const bool halves : {false, true}) {
        const std::string plain = random_bytes(length, static_cast<unsigned>(length));
        core::Fernet::Encryptor e(f, 1234, iv);
        std::string token;
        // Room for the largest output of one piece plus that of finish(), as the same buffer
        // serves both.
        std::vector<char> out(core::Fernet::Encryptor::max_output(piece) + core::Fernet::Encryptor::FINISH_OUTPUT);
        // One block more than the piece, since bytes held back from an earlier piece can come out
        // together with the current one.
        std::vector<uint8_t> raw(piece + 16);
        // For length 0 the loop never runs, so finish() alone has to produce the whole token.
        for (size_t off = 0; off < plain.size(); off += piece) {
          const std::string_view part = std::string_view(plain).substr(off, piece);
          // The inner cipher() call runs first, and the number of bytes it put into raw is the
          // length that seal() takes.
          const size_t n = halves ? e.seal(raw.data(), e.cipher(part, raw.data()), out.data()) : e.update(part, out.data());
          token.append(out.data(), n);
        }
        // Both arguments are evaluated before append() starts, so finish() has filled the buffer
        // by the time it is read.
        token.append(out.data(), e.finish(out.data()));
        EXPECT_EQ(token, f.encrypt_at(plain, 1234, iv)) << "length " << length << ", pieces of " << piece << (halves ? ", halves" : "");
        // The size follows from the length alone. An empty value still takes one 16-byte padding
        // block; with 57 bytes of version, time, vector and MAC that is 73 bytes, or 100 Base64
        // characters.
        EXPECT_EQ(token.size(), core::Fernet::Encryptor::token_size(length)) << "length " << length;
      }
}

TEST(Fernet, RejectsAlteredForeignAndMalformedTokens) {
  core::Fernet f(core::Fernet::generate_key());
  const std::string token = f.encrypt("tajne dane");
  EXPECT_THROW(core::Fernet(core::Fernet::generate_key()).decrypt(token), core::InvalidToken);

  auto raw = *core::base64_decode(token);
  for (size_t at : {size_t{0}, size_t{5}, size_t{30}, raw.size() - 1}) {  // version, time, body, MAC
    std::string bad = raw;
    // Flipping one bit of the decoded bytes keeps the Base64 text well formed, so the refusal has
    // to come from the content.
    bad[at] ^= 0x01;
    EXPECT_THROW(f.decrypt(core::base64url_encode(bad)), core::InvalidToken) << "byte " << at;
  }
  // Cutting four characters leaves whole Base64 groups, so the length of the text alone does not
  // give the damage away. A trailing newline is refused here, whereas a key may have one.
  for (const std::string bad : {std::string(), std::string("gAAAA"), token.substr(0, token.size() - 4),
                                token + "AAAA", "!" + token.substr(1), token + "\n"})
    EXPECT_THROW(f.decrypt(bad), core::InvalidToken) << bad;
}

TEST(Fernet, AcceptsTokenWithoutPaddingAndIgnoresAge) {
  core::Fernet f(core::Fernet::generate_key());
  // Time 1 is one second after the Unix epoch, so any age limit in decrypt() would refuse this
  // token.
  const std::string old = f.encrypt_at("stary", 1, std::array<uint8_t, 16>{});
  EXPECT_EQ(f.decrypt(old), "stary");
  // One byte of text makes a 73-byte token, whose Base64 form ends in two padding characters, so
  // the loop has something to remove.
  std::string unpadded = f.encrypt("x");
  while (unpadded.back() == '=') unpadded.pop_back();
  EXPECT_EQ(f.decrypt(unpadded), "x");
}

TEST(FernetKey, ValidityDropsForeignCharactersAndNeeds32Bytes) {
  const std::string key = core::Fernet::generate_key();
  EXPECT_EQ(key.size(), 44u);
  EXPECT_NE(key, core::Fernet::generate_key());
  // What counts is the number of decoded bytes. The first 43 characters lack only the padding and
  // still hold 32 bytes; 40 characters hold just 30.
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {key, true},
      {key + "\n", true},
      {" " + key + "\r\n", true},
      {key.substr(0, 43), true},
      {key.substr(0, 40), false},
      {key + "AAAA", false},
      {"", false},
      {random_bytes(10, 3), false},
  };
  // The check function and the constructor must agree on every text, so that a key reported as
  // valid can be used.
  for (const auto& c : cases) {
    EXPECT_EQ(core::is_valid_fernet_key(c.text), c.valid) << c.text;
    if (c.valid) EXPECT_NO_THROW(core::Fernet{c.text});
    else EXPECT_THROW(core::Fernet{c.text}, core::InvalidFernetKey);
  }
  // A key with a trailing newline is the same key.
  EXPECT_EQ(core::Fernet(key + "\n").decrypt(core::Fernet(key).encrypt("a")), "a");
}

}  // namespace
