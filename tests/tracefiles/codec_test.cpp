// Sample encodings: IBM floating point, EBCDIC text, "T1" delta bytes and
// saturating 16-bit samples, checked against values from the formats' definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tracefiles/SdsPC.h"

namespace {
struct IbmCase {
    const char* name;
    unsigned char bytes[4];
    float value;
};

// IBM hex-float values worked out by hand: sign, 7-bit excess-64 base-16
// exponent, 24-bit fraction.
const IbmCase kIbmCases[] = {
    {"hundred", {0x42, 0x64, 0x00, 0x00}, 100.0f},
    {"neg118_625", {0xC2, 0x76, 0xA0, 0x00}, -118.625f},
    {"one", {0x41, 0x10, 0x00, 0x00}, 1.0f},
    {"half", {0x40, 0x80, 0x00, 0x00}, 0.5f},
    {"neg_sixteenth", {0xC0, 0x10, 0x00, 0x00}, -0.0625f},
    {"million", {0x45, 0xF4, 0x24, 0x00}, 1000000.0f},
};

class IbmTest : public ::testing::TestWithParam<IbmCase> {};

TEST_P(IbmTest, DecodesAndEncodesBothWays) {
    const IbmCase& c = GetParam();
    EXPECT_EQ(s_DecodeIBM(c.bytes), c.value);

    unsigned char buf[4];
    std::memcpy(buf, c.bytes, 4);
    s_IBM_to_float(buf, 0);
    float v;
    std::memcpy(&v, buf, 4);
    EXPECT_EQ(v, c.value);

    std::memcpy(buf, &c.value, 4);
    s_float_to_IBM(buf);
    EXPECT_EQ(0, std::memcmp(buf, c.bytes, 4));
}

INSTANTIATE_TEST_SUITE_P(Values, IbmTest, ::testing::ValuesIn(kIbmCases),
                         [](const ::testing::TestParamInfo<IbmCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(IbmTest, TinyMagnitudesBecomeZeroAndPrecisionIsTruncated) {
    float tiny = 0.5e-6f;
    unsigned char buf[4];
    std::memcpy(buf, &tiny, 4);
    s_float_to_IBM(buf);
    const unsigned char zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(buf, zero, 4));

    // 0.1 has no exact hex fraction: IBM keeps 21 to 24 significant bits, so
    // the round trip lands below 0.1 by less than one unit of 16^-6.
    float tenth = 0.1f;
    std::memcpy(buf, &tenth, 4);
    s_float_to_IBM(buf);
    const float back = s_DecodeIBM(buf);
    EXPECT_LE(back, 0.1f);
    EXPECT_NEAR(back, 0.1f, 0.1 * std::ldexp(1.0, -20));
}

TEST(EbcdicTest, KnownLettersAndInverse) {
    char text[] = "C 1 AZaz09 ";
    EXPECT_EQ(11, s_ASCII_to_EBCDIC(text));
    const unsigned char expected[] = {0xC3, 0x40, 0xF1, 0x40, 0xC1, 0xE9, 0x81, 0xA9, 0xF0, 0xF9, 0x40};
    EXPECT_EQ(0, std::memcmp(text, expected, sizeof(expected)));
    s_EBCDIC_to_ASCII_n(text, 11);
    EXPECT_STREQ("C 1 AZaz09 ", text);

    // The table is a permutation: every byte value survives a round trip.
    char all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    s_ASCII_to_EBCDIC_n(all, 256);
    s_EBCDIC_to_ASCII_n(all, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(i, static_cast<unsigned char>(all[i]));
}

TEST(DeltaCodeTest, ByteLayoutOfTheFormat) {
    const float values[4] = {1000, 1003, 1001, 1001};
    unsigned char bytes[4];
    s_EncodeT1(values, 4, bytes);
    const unsigned char expected[4] = {0xE8, 0x03, 0xFE, 0x03};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 4));
    float back[4];
    s_DecodeT1(bytes, 4, back);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(values[i], back[i]);

    const float two[2] = {-300.4f, 7.0f};
    unsigned char b2[2];
    s_EncodeT1(two, 2, b2);
    float back2[2];
    s_DecodeT1(b2, 2, back2);
    EXPECT_EQ(-300.0f, back2[0]);
    EXPECT_EQ(-300.0f, back2[1]);
}

TEST(DeltaCodeTest, OverflowSaturatesInsteadOfWrapping) {
    // A jump of 500 cannot be one signed byte: the coded value climbs by 127
    // per sample instead of wrapping to a negative step, and then holds.
    const float values[6] = {0, 500, 500, 500, 500, 500};
    unsigned char bytes[6];
    s_EncodeT1(values, 6, bytes);
    float back[6];
    s_DecodeT1(bytes, 6, back);
    const float expected[6] = {0, 127, 254, 381, 500, 500};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], back[i]) << i;

    // A start beyond 16 bits holds the nearest 16-bit value.
    const float big[3] = {40000, 40000, 0};
    unsigned char b3[3];
    s_EncodeT1(big, 3, b3);
    float back3[3];
    s_DecodeT1(b3, 3, back3);
    EXPECT_EQ(32767.0f, back3[0]);
}

TEST(DeltaCodeTest, SixteenBitRoundingSaturates) {
    struct Row {
        float in;
        int16_t out;
    };
    const Row rows[] = {{2.5f, 3},           {-2.5f, -2},         {32767.4f, 32767}, {40000.0f, 32767},
                        {-40000.0f, -32768}, {-32768.6f, -32768}, {NAN, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(r.out, s_RoundToInt16(r.in));
    }
}
} // namespace
