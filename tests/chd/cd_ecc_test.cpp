// Mode 1 sector parity: any changed byte the parity covers is seen; the sync pattern is not
// covered. (That chdman agrees with the parity we write: hunk_codecs_test.)
#include "chd/cd_ecc.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/chd/hunk_samples.h"

namespace {

TEST(CdSectorParity, EveryCoveredByteIsChecked) {
    const hunk_samples::Bytes good = hunk_samples::mode1Sector(4321);
    ASSERT_TRUE(chd::cdSectorParityMatches(good.data()));
    struct Case {
        size_t at;
        bool covered;
    };
    // sync, header, user data, EDC, zero fill, P parity (both halves), Q parity (both halves)
    const Case cases[] = {{0, false},    {11, false},   {12, true},    {15, true},    {16, true},
                          {1000, true},  {2063, true},  {2064, true},  {2068, true},  {2075, true},
                          {2076, true},  {2161, true},  {2162, true},  {2247, true},  {2248, true},
                          {2299, true},  {2300, true},  {2351, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("byte " + std::to_string(c.at));
        hunk_samples::Bytes sector = good;
        sector[c.at] ^= 0x40;
        EXPECT_EQ(chd::cdSectorParityMatches(sector.data()), !c.covered);
        // Written again, the parity covers the change: new parity for a changed header, data or
        // EDC byte; the old parity back for a changed parity byte.
        chd::writeCdSectorParity(sector.data());
        EXPECT_TRUE(chd::cdSectorParityMatches(sector.data()));
        const bool parityChanged = !std::equal(sector.begin() + 2076, sector.end(), good.begin() + 2076);
        EXPECT_EQ(parityChanged, c.covered && c.at < 2076);
    }
}

}  // namespace
