// Engine B's result cache: lookup order, fixed and rotating entries, per-call state, the key and
// result widths of each stage, and outputs equal to engine A's.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "link/chain_driver.h"
#include "link_fixture.h"
#include "stage_harness.h"

namespace linktest {
namespace {

// Checks engine B's five-entry cache block by planting entries, running a stage through RunStageOn
// and reading the entries back. Entry 0 stands for the pixel before the row, entry 1 is looked up
// but not replaced in these runs, and new results go into entries 2, 3 and 4 in turn. Several
// tests plant results the grid would not give, so the output shows where it came from. The last
// tests compare whole rows with engine A and run a three-link chain, where one stage's output is
// the next one's key.
constexpr Values kNeverKey{1, 1, 1, 1};  // a key no row below contains

// All five entries get a key the tests do not send and a result of nines, so a pixel misses until
// its own entry is planted or stored, and a wrong hit shows in the output.
OwnedLink LoneLink(uint32_t seed, const LinkKind& kind = {17, 3, 4, 1}) {
    OwnedLink link = MakeRandomLink(kind, seed, CacheBytes(Role::kLone));
    for (int e = 0; e < 5; ++e) {
        WriteCacheEntry(link, Role::kLone, e, kNeverKey, {9, 9, 9, 9});
    }
    return link;
}

Values Lone(const OwnedLink& link, const Values& v) {
    return Reference(link, v, 1);
}

StageOutcome RunLone(const OwnedLink& link, const ValueRow& row) {
    return RunStageOn(EngineB(), Role::kLone, link.link, row);
}

const Values kA{10, 20, 30, 0};
const Values kB{200, 100, 50, 0};
const Values kC{255, 0, 128, 0};
const Values kD{17, 34, 51, 0};
const Values kE{99, 98, 97, 0};

TEST(ResultCache, EntryZeroIsThePreviousPixelOfEveryCall) {
    OwnedLink link = LoneLink(1);
    WriteCacheEntry(link, Role::kLone, 0, kA, {1, 2, 3, 4});  // not what the grid gives
    const std::vector<uint8_t> before = link.cache;
    // The second pixel repeats the first, and the second call gets the planted result again, so
    // the previous pixel is loaded from entry 0 afresh at each call.
    EXPECT_EQ(RunLone(link, {kA, kA}).out, (ValueRow{{1, 2, 3, 4}, {1, 2, 3, 4}}));
    EXPECT_EQ(RunLone(link, {kA}).out, (ValueRow{{1, 2, 3, 4}}));
    EXPECT_EQ(link.cache, before);  // nothing interpolated, nothing stored
}

TEST(ResultCache, AllZeroBlockAnswersPixelZero) {
    OwnedLink link = MakeRandomLink({17, 3, 4, 1}, 2, CacheBytes(Role::kLone));
    // The grid must give something other than zero for this pixel, or the test would pass even if
    // the stage had interpolated it.
    ASSERT_NE(Lone(link, {0, 0, 0, 0}), (Values{0, 0, 0, 0}));
    EXPECT_EQ(RunLone(link, {{0, 0, 0, 0}}).out, (ValueRow{{0, 0, 0, 0}}));
}

TEST(ResultCache, RotatingEntriesFillInTurnAndRestartEveryCall) {
    OwnedLink link = LoneLink(3);
    const StageOutcome first = RunLone(link, {kA, kB, kC, kD, kA});
    EXPECT_EQ(first.out, (ValueRow{Lone(link, kA), Lone(link, kB), Lone(link, kC), Lone(link, kD),
                                   Lone(link, kA)}));
    // A, B, C went into 2, 3, 4; D replaced A in 2; the second A was interpolated again into 3.
    EXPECT_EQ(ReadCacheEntry(link, Role::kLone, 2), std::pair(kD, Lone(link, kD)));
    EXPECT_EQ(ReadCacheEntry(link, Role::kLone, 3), std::pair(kA, Lone(link, kA)));
    EXPECT_EQ(ReadCacheEntry(link, Role::kLone, 4), std::pair(kC, Lone(link, kC)));
    EXPECT_EQ(ReadCacheEntry(link, Role::kLone, 0).first, kNeverKey);
    EXPECT_EQ(ReadCacheEntry(link, Role::kLone, 1).first, kNeverKey);

    // The next call starts at entry 2 again, and finds what the previous call stored.
    EXPECT_EQ(RunLone(link, {kC, kE}).out, (ValueRow{Lone(link, kC), Lone(link, kE)}));
    // C was a hit in entry 4 and stored nothing, so E is the first miss of this call and replaces
    // D in entry 2. A position kept from the previous call, whose last store was in 3, would have
    // put E in 4.
    EXPECT_EQ(ReadCacheEntry(link, Role::kLone, 2), std::pair(kE, Lone(link, kE)));
    EXPECT_EQ(ReadCacheEntry(link, Role::kLone, 3).first, kA);
    EXPECT_EQ(ReadCacheEntry(link, Role::kLone, 4).first, kC);
}

TEST(ResultCache, StoredResultsAnswerUnchecked) {
    OwnedLink link = LoneLink(4);
    RunLone(link, {kA, kB});
    // The key alone decides a hit; the result beside it is not compared with the grid. Whoever
    // changes a table must therefore also reset the cache block.
    WriteCacheEntry(link, Role::kLone, 3, kB, {7, 7, 7, 7});  // entry 3 holds B
    EXPECT_EQ(RunLone(link, {kB, kA}).out, (ValueRow{{7, 7, 7, 7}, Lone(link, kA)}));
}

TEST(ResultCache, RunOfOnePixelStoresOnce) {
    OwnedLink link = LoneLink(5);
    // Only the first of the 1000 pixels misses, so entries 3 and 4 stay as they were.
    const StageOutcome got = RunLone(link, ValueRow(1000, kB));
    EXPECT_EQ(got.out, ValueRow(1000, Lone(link, kB)));
    EXPECT_EQ(ReadCacheEntry(link, Role::kLone, 2).first, kB);
    EXPECT_EQ(ReadCacheEntry(link, Role::kLone, 3).first, kNeverKey);
    EXPECT_EQ(ReadCacheEntry(link, Role::kLone, 4).first, kNeverKey);
}

TEST(ResultCache, ChannelThreeIsPartOfTheKey) {
    OwnedLink link = LoneLink(6);
    // The link has 3 inputs, so channel 3 does not change the result, but the key is the whole
    // 4-byte pixel. 0 against 77 is enough to take a second entry.
    const Values a3{kA[0], kA[1], kA[2], 77};
    const StageOutcome got = RunLone(link, {kA, a3});
    EXPECT_EQ(got.out[0], got.out[1]);
    EXPECT_EQ(ReadCacheEntry(link, Role::kLone, 2).first, kA);
    EXPECT_EQ(ReadCacheEntry(link, Role::kLone, 3).first, a3);
}

TEST(ResultCache, LowerEntryAnswersADuplicatedKey) {
    OwnedLink link = LoneLink(7);
    WriteCacheEntry(link, Role::kLone, 1, kC, {1, 1, 1, 1});
    WriteCacheEntry(link, Role::kLone, 3, kC, {3, 3, 3, 3});
    // A's miss is stored in entry 2, which leaves both planted C entries in place for the second
    // pixel.
    EXPECT_EQ(RunLone(link, {kA, kC}).out, (ValueRow{Lone(link, kA), {1, 1, 1, 1}}));
}

TEST(ResultCache, EmptyRowChangesNothing) {
    OwnedLink link = LoneLink(8);
    const std::vector<uint8_t> before = link.cache;
    EXPECT_EQ(RunLone(link, {}).result, 0);
    EXPECT_EQ(link.cache, before);
}

// The keys of the chain stages are their raw input pixels, 8 bytes for IntermediatePixels.
TEST(ResultCache, MiddleStageKeysAreInputs) {
    OwnedLink link = MakeRandomLink({33, 4, 4, 2}, 9, CacheBytes(Role::kMiddle));
    std::fill(link.cache.begin(), link.cache.end(), uint8_t{1});
    const Values x{1000, 40000, 65535, 0};
    const Values y{0, 5, 6000, 0};
    const Values fx = Reference(link, x, 2);
    const Values fy = Reference(link, y, 2);
    // The stage converts in place, so the key has to be the pixel as it was before being
    // overwritten. The second x repeats its predecessor, y misses into entry 3 and the last x is
    // found in entry 2, so entry 4 keeps its fill.
    const StageOutcome got = RunStageOn(EngineB(), Role::kMiddle, link.link, {x, x, y, x});
    EXPECT_EQ(got.out, (ValueRow{fx, fx, fy, fx}));
    EXPECT_EQ(ReadCacheEntry(link, Role::kMiddle, 2), std::pair(x, fx));
    EXPECT_EQ(ReadCacheEntry(link, Role::kMiddle, 3), std::pair(y, fy));
    EXPECT_EQ(ReadCacheEntry(link, Role::kMiddle, 4).first,
              (Values{0x0101, 0x0101, 0x0101, 0x0101}));
}

TEST(ResultCache, LastStageTellsChannelThreeApart) {
    OwnedLink link = MakeRandomLink({17, 3, 3, 1}, 10, CacheBytes(Role::kLast));
    std::fill(link.cache.begin(), link.cache.end(), uint8_t{1});
    // 65535 lands on index 16, the last node of a 17-point axis, so the expected result can be
    // read straight from the table. The 3 inputs ignore channel 3, yet 5 and 6 still make two
    // keys.
    const Values top{65535, 65535, 65535, 5};
    const Values top2{65535, 65535, 65535, 6};
    const StageOutcome got = RunStageOn(EngineB(), Role::kLast, link.link, {top, top2});
    const Values node{Entry(link, {16, 16, 16, 0}, 0), Entry(link, {16, 16, 16, 0}, 1),
                      Entry(link, {16, 16, 16, 0}, 2), 0};
    EXPECT_EQ(got.out, (ValueRow{node, node}));
    EXPECT_EQ(ReadCacheEntry(link, Role::kLast, 2), std::pair(top, node));
    EXPECT_EQ(ReadCacheEntry(link, Role::kLast, 3), std::pair(top2, node));
}

TEST(ResultCache, ZeroBlocksAnswerZeroInEveryStage) {
    struct Case {
        Role role;
        LinkKind kind;
    };
    for (const Case& c : {Case{Role::kFirst, {17, 3, 3, 2}}, Case{Role::kMiddle, {17, 3, 4, 2}},
                          Case{Role::kLast, {17, 3, 4, 1}}}) {
        OwnedLink link = MakeRandomLink(c.kind, 11, CacheBytes(c.role));
        const Values zero{0, 0, 0, 0};
        // Without this check a zero output would prove nothing, as the grid itself could have
        // given it.
        ASSERT_NE(Reference(link, zero, InputChannelBytes(c.role)), zero);
        EXPECT_EQ(RunStageOn(EngineB(), c.role, link.link, {zero}).out, ValueRow{zero})
            << RoleName(c.role);
    }
}

// Engine B's outputs equal engine A's bit for bit, on many random grids of every accepted kind,
// with caches whose keys never occur (so B interpolates everything A does) and with caches that
// hold true outputs of pixels of the row (so B answers some of them).
TEST(ResultCache, OutputsEqualEngineA) {
    uint32_t seed = 1000;
    for (Role role : kRoles) {
        for (const LinkKind& kind : AllKinds()) {
            if (!Accepts(role, kind)) {
                continue;
            }
            // This kind has 33^4 = 1185921 nodes, against 83521 for 17 points, so it gets fewer
            // grids.
            const bool large = kind.gridPoints == 33 && kind.inputs == 4;
            const int grids = large ? 2 : 6;
            for (int g = 0; g < grids; ++g) {
                SCOPED_TRACE(std::string(RoleName(role)) + " " + KindName(kind) + " grid " +
                             std::to_string(g));
                OwnedLink link =
                    MakeRandomLink(kind, 50 + static_cast<uint32_t>(g), CacheBytes(role));
                ValueRow in = RandomInput(role, 300, seed++, 5);
                const Values never = InputChannelBytes(role) == 1
                                         ? kNeverKey
                                         : Values{0x0101, 0x0101, 0x0101, 0x0101};
                // A random row may contain the fill key by chance. That pixel would be answered
                // with the fill bytes, so it is swapped for another one first.
                std::replace(in.begin(), in.end(), never, Values{0, 1, 2, 3});
                std::fill(link.cache.begin(), link.cache.end(), uint8_t{1});
                const StageOutcome a = RunStageOn(EngineA(), role, link.link, in);
                ASSERT_EQ(a.result, 300);
                EXPECT_EQ(RunStageOn(EngineB(), role, link.link, in).out, a.out);
                if (g == 0) {
                    // The run above has left B's own entries in the block. All five are now
                    // replaced by pixels 0, 11, 22, 33 and 44 of the row with A's outputs.
                    for (int e = 0; e < 5; ++e) {
                        WriteCacheEntry(link, role, e, in[static_cast<size_t>(11 * e)],
                                        a.out[static_cast<size_t>(11 * e)]);
                    }
                    EXPECT_EQ(RunStageOn(EngineB(), role, link.link, in).out, a.out);
                }
            }
        }
    }
}

// A chain of three links and the row A A B C B A C C: every stage meets three distinct inputs and
// stores them in entries 2, 3, 4 in that order; the same row again is answered from the caches
// alone, even after the grid tables have changed.
TEST(ResultCache, ChainStagesStoreDistinctInputsInOrder) {
    std::vector<OwnedLink> owned;
    owned.push_back(MakeRandomLink({17, 3, 3, 2}, 12, 60));
    owned.push_back(MakeRandomLink({33, 3, 3, 2}, 13, 80));
    owned.push_back(MakeRandomLink({17, 3, 4, 1}, 14, 60));
    std::vector<veldrina::IntermediatePixel> scratch(4800);
    std::vector<veldrina::CustomLink> links;
    for (OwnedLink& l : owned) {
        std::fill(l.cache.begin(), l.cache.end(), uint8_t{1});
        // Set before the link is copied into links. The copy still points at the cache and table
        // held by l, so filling those later reaches the chain too.
        l.link.rowScratch = scratch.data();
        links.push_back(l.link);
    }
    const Values order[] = {kA, kA, kB, kC, kB, kA, kC, kC};
    std::vector<uint8_t> row;
    for (const Values& v : order) {
        for (uint16_t c : v) {
            row.push_back(static_cast<uint8_t>(c));
        }
    }
    std::vector<uint8_t> first = row;
    ASSERT_EQ(veldrina::TranslateLinkChainDlut(links.data(), 3, first.data(), 8), 8);

    const Role roles[] = {Role::kFirst, Role::kMiddle, Role::kLast};
    Values inputs[3] = {kA, kB, kC};  // the distinct inputs of each stage, in order
    // Each round checks the keys stage k stored, then turns inputs into that stage's outputs,
    // which are the next stage's keys. After the last round inputs holds the final pixels for A, B
    // and C.
    for (size_t k = 0; k < 3; ++k) {
        for (int e = 0; e < 3; ++e) {
            const Values stored = ReadCacheEntry(owned[k], roles[k], 2 + e).first;
            EXPECT_EQ(stored, inputs[e]) << "link " << k << " entry " << 2 + e;
            inputs[e] = Reference(owned[k], inputs[e], k == 0 ? 1 : 2);
        }
        // If neighbouring inputs became equal on the way, the next stage would store fewer than
        // three entries.
        ASSERT_NE(inputs[0], inputs[1]);
        ASSERT_NE(inputs[1], inputs[2]);
    }
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(WorkingValues(&first[4 * i]), i == 0 || i == 1 || i == 5 ? inputs[0]
                                                : i == 3 || i >= 6         ? inputs[2]
                                                                           : inputs[1]);
    }

    for (OwnedLink& l : owned) {
        // The table keeps its size, so the link is still accepted, but a pixel interpolated now
        // would give the fill value instead of its old result.
        std::fill(l.lut.begin(), l.lut.end(), uint8_t{0x33});
    }
    std::vector<uint8_t> second = row;
    ASSERT_EQ(veldrina::TranslateLinkChainDlut(links.data(), 3, second.data(), 8), 8);
    EXPECT_EQ(second, first);
}

}  // namespace
}  // namespace linktest
