/*
 * Checks the digest and Base64 code against published vectors and at the edges callers rely on.
 * Two helpers take a table row through the start, update, finish and text calls of one context, in
 * that order, and the table test compares the resulting text. Further tests cover contexts used
 * again after their result, Base64 at its buffer limits, and file digests, which look a name up
 * through the save and program directories. Those directories are global settings, so the test
 * that sets them also resets them.
 */
#include "data/codec/Base64.h"
#include "data/codec/Digest.h"
#include "data/codec/MD5.h"
#include "data/codec/SHA1.h"
#include "data/file/LoadSave.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// One message with its digests: the hashed text is input written repeat times. A row with both
// digests null would check nothing.
struct DigestCase
{
    std::string input;
    int repeat;
    const char* md5;  // nullptr: no published value for this input
    const char* sha1; // nullptr likewise
};

// Feeds the input in separate updates instead of one joined string. For "1234567890" times 8 the
// seventh update covers bytes 60 to 69, so the 64-byte block fills up in the middle of it and the
// rest must carry over.
std::string Md5Of(const DigestCase& c)
{
    MD5Context ctx;
    MD5_Init(&ctx);
    for (int i = 0; i < c.repeat; ++i)
        MD5_Update(&ctx, c.input.data(), c.input.size());
    MD5_Final(&ctx);
    // Sixteen digest bytes as 32 hex digits, plus the terminator.
    char text[33];
    MD5_DigestText(&ctx, text);
    return text;
}

std::string Sha1Of(const DigestCase& c)
{
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    for (int i = 0; i < c.repeat; ++i)
        SHA1_Input(&ctx, c.input.data(), c.input.size());
    // An ASSERT would not compile here, since gtest allows those only in functions returning void.
    // A failed result is therefore recorded and the text is still built and compared.
    EXPECT_TRUE(SHA1_Result(&ctx));
    char text[41];
    SHA1_DigestText(&ctx, text);
    return text;
}

// RFC 1321 appendix A.5 and RFC 3174 section 7.3, hashed in pieces where the
// input repeats so that block boundaries fall inside an update.
const DigestCase kDigestCases[] = {
    {"", 1, "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"a", 1, "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
    {"abc", 1, "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"message digest", 1, "f96b697d7cb7938d525a2f31aaf161d0", nullptr},
    {"abcdefghijklmnopqrstuvwxyz", 1, "c3fcd3d76192e4007dfb496cca67e13b", nullptr},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1, "d174ab98d277d9f5a5611c2c9f419d9f",
     nullptr},
    {"1234567890", 8, "57edf4a22be3c955ac49da2e2107b67a", nullptr},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, nullptr,
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"a", 1000000, nullptr, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"0123456701234567012345670123456701234567012345670123456701234567", 10, nullptr,
     "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
};

} // namespace

TEST(Digest, PublishedVectors)
{
    for (const DigestCase& c : kDigestCases)
    {
        // Long inputs are cut to 20 characters to keep the trace short. substr at position 0 is
        // also valid for the empty input.
        SCOPED_TRACE(c.input.substr(0, 20) + " x" + std::to_string(c.repeat));
        if (c.md5)
        {
            EXPECT_EQ(Md5Of(c), c.md5);
        }
        if (c.sha1)
        {
            EXPECT_EQ(Sha1Of(c), c.sha1);
        }
    }
}

TEST(Digest, Sha1RefusesInputAfterResult)
{
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, "abc", 3);
    ASSERT_TRUE(SHA1_Result(&ctx));
    // Padding a second time would hash extra bytes and change the digest, which the text
    // comparison below would show.
    ASSERT_TRUE(SHA1_Result(&ctx)); // pads only once
    char text[41];
    SHA1_DigestText(&ctx, text);
    EXPECT_STREQ(text, "a9993e364706816aba3e25717850c26c9cd0d89d");

    SHA1_Input(&ctx, "", 0); // empty input is ignored, not an error
    EXPECT_TRUE(SHA1_Result(&ctx));
    // Real input after the result spoils the context: the input call itself reports nothing here,
    // and the failure shows at the next result.
    SHA1_Input(&ctx, "d", 1);
    EXPECT_FALSE(SHA1_Result(&ctx));
}

TEST(Digest, ContextStartsAgainAfterResult)
{
    // A context used once, even a corrupted one, hashes afresh after the next start.
    MD5Context md5;
    MD5_Init(&md5);
    MD5_Update(&md5, "xyz", 3);
    ASSERT_TRUE(MD5_Final(&md5));
    // Without this start the three bytes of "xyz" would still count, and the digest would not be
    // that of "abc" alone.
    MD5_Init(&md5);
    MD5_Update(&md5, "abc", 3);
    EXPECT_TRUE(MD5_Final(&md5));
    EXPECT_TRUE(MD5_Final(&md5)); // keeps the digest
    char md5Text[33];
    MD5_DigestText(&md5, md5Text);
    EXPECT_STREQ(md5Text, "900150983cd24fb0d6963f7d28e17f72");

    SHA1Context sha1;
    SHA1_Reset(&sha1);
    SHA1_Input(&sha1, "xyz", 3);
    ASSERT_TRUE(SHA1_Result(&sha1));
    SHA1_Input(&sha1, "d", 1);
    ASSERT_FALSE(SHA1_Result(&sha1));
    // Only the reset clears the failed state set by the late "d".
    SHA1_Reset(&sha1);
    SHA1_Input(&sha1, "abc", 3);
    EXPECT_TRUE(SHA1_Result(&sha1));
    char sha1Text[41];
    SHA1_DigestText(&sha1, sha1Text);
    EXPECT_STREQ(sha1Text, "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Base64, PublishedVectorsRoundTrip)
{
    // RFC 4648 section 10, then the two characters past the letters and digits.
    const struct
    {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {"ab", "YWI="},
                 {"\xfb\xff\xbf", "+/+/"},
                 {"\xff", "/w=="}};
    // The bytes FB FF BF split into the six-bit groups 62, 63, 62, 63, hence "+/+/". A lone FF
    // gives 63 and 48, so "/w" and two pads.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.plain);
        const size_t n = strlen(c.plain);
        // Zeroed because the encoder writes nothing for an empty input; the comparison with ""
        // then reads this initial terminator.
        char encoded[32] = {};
        EXPECT_EQ(Base64Encode(c.plain, n, encoded), strlen(c.encoded));
        EXPECT_STREQ(encoded, c.encoded);

        char decoded[32];
        // Filled with a non-zero byte so that the terminator found by the comparison must come
        // from the decoder, for the empty text too.
        memset(decoded, 'x', sizeof decoded);
        EXPECT_EQ(Base64Decode(c.encoded, sizeof decoded, decoded, true), n);
        EXPECT_STREQ(decoded, c.plain);
    }
}

TEST(Base64, EncodeTerminatesItsTextButWritesNothingForNoBytes)
{
    char out[8];
    memset(out, 'x', sizeof out);
    Base64Encode("foo", 3, out);
    EXPECT_STREQ(out, "Zm9v");

    memset(out, 'x', sizeof out);
    EXPECT_EQ(Base64Encode("", 0, out), 0u);
    EXPECT_EQ(out[0], 'x') << "nothing is written for no bytes";
}

TEST(Base64, DecodeStopsAtForeignCharacterAndAtCapacity)
{
    char out[16] = {};
    // "YW" holds twelve bits: eight make 'a' and four are dropped. Skipping the '-' and reading on
    // to 'I' would give "ab" and a count of 2.
    EXPECT_EQ(Base64Decode("YW-I", sizeof out, out, true), 1u);
    EXPECT_STREQ(out, "a");

    // A single leftover character gives no byte.
    EXPECT_EQ(Base64Decode("Zm9vY", sizeof out, out, true), 3u);
    EXPECT_STREQ(out, "foo");

    // At most capacity - 1 bytes; no terminator when that limit is reached.
    char small[4];
    memset(small, 'x', sizeof small);
    EXPECT_EQ(Base64Decode("Zm9vYmFy", sizeof small, small, true), 3u);
    EXPECT_EQ(std::string(small, 4), "foox");

    EXPECT_EQ(Base64Decode("Zm9v", 0, nullptr, true), 0u);
}

TEST(Digest, TextUnitsAndFiles)
{
    char md5[33], sha1[41];
    // md5_string_unicode("A") hashes the two bytes 41 00.
    const std::string units = Digest_UnicodeUnits("A");
    // The explicit length keeps the zero byte, which a plain literal would lose. Each unit is
    // stored low byte first, so U+20AC below becomes AC 20.
    ASSERT_EQ(units, std::string("A\0", 2));
    Digest_MD5Text(units.data(), units.size(), md5);
    EXPECT_STREQ(md5, "8214d1003f68a7d9b0356c0cbd7eee1a");
    // Two-, three- and four-byte characters; the last keeps its low 16 bits (U+1F600 -> F600).
    EXPECT_EQ(Digest_UnicodeUnits("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
              std::string("\xE9\x00\xAC\x20\x00\xF6", 6));

    ScratchFolder dir;
    LoadSave_SetSaveDirectory((dir / "save").c_str());
    LoadSave_SetProgramDirectory((dir / "prog").c_str());
    // The same name exists in both directories with different contents, so the digest of "abc"
    // proves that the save directory is searched first. big.bin lies only in the program directory
    // and covers the fallback.
    dir.Write("save/abc.txt", "abc");
    dir.Write("prog/abc.txt", "not this one");
    dir.Write("prog/big.bin", std::string(5000, 'a')); // more than one read piece
    EXPECT_TRUE(Digest_MD5File("abc.txt", md5));
    EXPECT_STREQ(md5, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(Digest_SHA1File("abc.txt", sha1));
    EXPECT_STREQ(sha1, "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_TRUE(Digest_SHA1File("big.bin", sha1));
    const std::string big(5000, 'a');
    char direct[41];
    Digest_SHA1Text(big.data(), big.size(), direct);
    EXPECT_STREQ(sha1, direct);
    // md5 still holds the digest of abc.txt here, so the empty text shows that a failed call
    // clears the buffer.
    EXPECT_FALSE(Digest_MD5File("missing.txt", md5));
    EXPECT_STREQ(md5, "");
    dir.Write("save/folder/f.txt", "f"); // a folder is not a file to digest
    EXPECT_FALSE(Digest_MD5File("folder", md5));
    EXPECT_STREQ(md5, "");
    LoadSave_SetSaveDirectory(nullptr);
    LoadSave_SetProgramDirectory(nullptr);
}
