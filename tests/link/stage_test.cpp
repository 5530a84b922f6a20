// What holds for every stage of both engines: the kinds each stage converts, the arithmetic,
// the refusal of malformed links before anything is written.
#include <gtest/gtest.h>

#include <vector>

#include "link_fixture.h"
#include "stage_harness.h"

namespace linktest {
namespace {

// Runs each test body once per engine and holds both engines to the same expectations. Expected
// pixels come from Reference or straight from the link's table, not from the other engine. The
// tests build a link with a cache block sized for the role, run it through RunStageOn and check
// the pixel count, and in many cases the output row as well. A refused link gives -1 and must
// leave the output row and the cache block as they were.
class StageTest : public ::testing::TestWithParam<const Engine*> {
  protected:
    const Engine& engine() const { return *GetParam(); }

    // A random link for the role; under engine B its cache holds the true outputs of five pixels
    // of `row`, so that the cache answers some of them.
    OwnedLink LinkFor(Role role, const LinkKind& kind, uint32_t seed, const ValueRow& row) const {
        OwnedLink link = MakeRandomLink(kind, seed, CacheBytes(role));
        if (Accepts(role, kind)) {
            for (int e = 0; e < 5; ++e) {
                // Pixels 0, 7, 14, 21 and 28 become the keys, so row needs at least 29 pixels.
                const Values& key = row[static_cast<size_t>(7 * e)];
                WriteCacheEntry(link, role, e, key, Reference(link, key, InputChannelBytes(role)));
            }
        }
        return link;
    }
};

TEST_P(StageTest, ConvertsEveryAcceptedKindLikeTheReference) {
    uint32_t seed = 100;
    for (Role role : kRoles) {
        for (const LinkKind& kind : AllKinds()) {
            SCOPED_TRACE(std::string(RoleName(role)) + " " + KindName(kind));
            const ValueRow in = RandomInput(role, 400, seed++, 4);
            OwnedLink link = LinkFor(role, kind, 1, in);
            const std::vector<uint8_t> cacheBefore = link.cache;
            const StageOutcome got = RunStageOn(engine(), role, link.link, in);
            // Each role is tried with all 16 kinds, so refusals are covered too. The first stage,
            // for one, takes only the 4 kinds with 3 outputs and 2-byte entries.
            if (!Accepts(role, kind)) {
                EXPECT_EQ(got.result, -1);
                EXPECT_EQ(got.out, UntouchedOutput(role, in));
                EXPECT_EQ(link.cache, cacheBefore);
                continue;
            }
            ASSERT_EQ(got.result, 400);
            for (size_t i = 0; i < in.size(); ++i) {
                ASSERT_EQ(got.out[i], Reference(link, in[i], InputChannelBytes(role))) << i;
            }
        }
    }
}

// The accepted kind each role is tried with below.
LinkKind KindFor(Role role) {
    // Each kind must satisfy Accepts for its role. Otherwise the link would be refused for its
    // kind, and the malformed-link test would pass without testing its defects.
    switch (role) {
        case Role::kLone:
            return {17, 4, 4, 1};
        case Role::kFirst:
            return {33, 4, 3, 2};
        case Role::kMiddle:
            return {17, 3, 4, 2};
        case Role::kLast:
            return {33, 3, 4, 1};
    }
    return {};
}

// The largest vertex offset that stays inside the table from the grid's last cell.
int32_t LargestOffset(const LinkKind& kind) {
    // Offsets count table entries, 4 to a node, and the last cell starts at index gridPoints - 2
    // on each axis. With 17 points and 3 inputs there are 4913 nodes and that cell is node 4605,
    // so the result is (4912 - 4605) * 4 = 1228.
    int64_t nodes = 1;
    int64_t lastCell = 0;
    for (int a = 0; a < kind.inputs; ++a) {
        nodes *= kind.gridPoints;
        lastCell = lastCell * kind.gridPoints + kind.gridPoints - 2;
    }
    return static_cast<int32_t>((nodes - 1) * 4 - lastCell * 4);
}

TEST_P(StageTest, MalformedLinksAreRefusedBeforeWriting) {
    struct Defect {
        const char* name;
        void (*apply)(OwnedLink&, const LinkKind&);
        bool cachedOnly;
    };
    // Each defect breaks one thing in an otherwise accepted link, so the refusal can be traced to
    // it. The lambdas capture nothing, which lets them convert to plain function pointers.
    const Defect defects[] = {
        {"16 grid points", [](OwnedLink& l, const LinkKind&) { l.link.gridPoints = 16; }, false},
        {"5 inputs", [](OwnedLink& l, const LinkKind&) { l.link.inputChannels = 5; }, false},
        {"2 outputs", [](OwnedLink& l, const LinkKind&) { l.link.outputChannels = 2; }, false},
        {"table one byte short",
         [](OwnedLink& l, const LinkKind&) {
             l.lut.pop_back();
             l.lut.shrink_to_fit();
             // Shrinking may move the table to a new buffer, so the pointer has to be fetched
             // again.
             l.link.lut = l.lut.data();
             l.link.lutSize = static_cast<uint32_t>(l.lut.size());
         },
         false},
        {"no table",
         [](OwnedLink& l, const LinkKind&) {
             l.link.lut = nullptr;
             l.link.lutSize = 0;
         },
         false},
        {"negative offset", [](OwnedLink& l, const LinkKind&) { l.link.vertexOffsets[0] = -4; },
         false},
        {"first offset past the table",
         [](OwnedLink& l, const LinkKind& k) { l.link.vertexOffsets[0] = LargestOffset(k) + 1; },
         false},
        {"far-corner offset past the table",
         [](OwnedLink& l, const LinkKind& k) {
             // A link with n inputs uses 2^n - 1 offsets, so this is the last one in use: index 6
             // for 3 inputs, 14 for 4.
             l.link.vertexOffsets[(1 << k.inputs) - 2] = LargestOffset(k) + 1;
         },
         false},
        {"no cache block",
         [](OwnedLink& l, const LinkKind&) {
             l.link.cacheBlock = nullptr;
             l.link.cacheBlockSize = 0;
         },
         true},
        {"cache block one byte short",
         [](OwnedLink& l, const LinkKind&) { --l.link.cacheBlockSize; }, true},
    };
    for (Role role : kRoles) {
        const LinkKind kind = KindFor(role);
        const ValueRow in = RandomInput(role, 50, 7, 0);
        for (const Defect& d : defects) {
            if (d.cachedOnly && !engine().cached) {
                continue;
            }
            SCOPED_TRACE(std::string(RoleName(role)) + ": " + d.name);
            // A fresh link for each defect, so that they do not add up.
            OwnedLink link = MakeRandomLink(kind, 1, CacheBytes(role));
            d.apply(link, kind);
            // The vector keeps its bytes even when a defect clears the link's pointer to them, so
            // it can still be compared afterwards.
            const std::vector<uint8_t> cacheBefore = link.cache;
            const StageOutcome got = RunStageOn(engine(), role, link.link, in);
            EXPECT_EQ(got.result, -1);
            EXPECT_EQ(got.out, UntouchedOutput(role, in));
            EXPECT_EQ(link.cache, cacheBefore);
        }
    }
}

// Offsets are taken as they are: the largest one inside the table is accepted, and the elements
// a 3-input link never uses may hold anything.
TEST_P(StageTest, OffsetsInsideTheTableAreAccepted) {
    for (Role role : kRoles) {
        SCOPED_TRACE(RoleName(role));
        const LinkKind kind = KindFor(role);
        const ValueRow in = RandomInput(role, 50, 9, 0);
        OwnedLink link = MakeRandomLink(kind, 1, CacheBytes(role));
        // One more than this is refused in the test above. Only the count is checked here, not the
        // pixels.
        link.link.vertexOffsets[0] = LargestOffset(kind);
        EXPECT_EQ(RunStageOn(engine(), role, link.link, in).result, 50);

        if (kind.inputs == 3) {
            OwnedLink spare = MakeRandomLink(kind, 2, CacheBytes(role));
            for (int k = 7; k < 15; ++k) {
                // A 3-input link uses offsets 0 to 6. These values lie far outside the table in
                // both directions, so a range check that included them would refuse the link.
                spare.link.vertexOffsets[k] = k % 2 == 0 ? -2000000000 : 2000000000;
            }
            const StageOutcome got = RunStageOn(engine(), role, spare.link, in);
            ASSERT_EQ(got.result, 50);
            for (size_t i = 0; i < in.size(); ++i) {
                EXPECT_EQ(got.out[i], Reference(spare, in[i], InputChannelBytes(role)));
            }
        }
    }
}

// Extremes land exactly on grid nodes; checked against the table itself.
TEST_P(StageTest, GridPointsGiveTheirNodesExactly) {
    struct Case {
        Role role;
        LinkKind kind;
        Values input;
        std::array<int, 4> node;
    };
    // On a 33-point axis 8-bit nodes are 8 apart, so 248 is node 31, and 255 counts as the last
    // node, 32. With 17 points the step is 16 and 240 is node 15. For 16-bit input at 33 points
    // the step is 0x800, so 0x800 * 5 is node 5. A fourth value given to a 3-input link, such as
    // 1234, must have no effect.
    const Case cases[] = {
        {Role::kLone, {33, 3, 4, 1}, {248, 0, 255, 7}, {31, 0, 32, 0}},
        {Role::kLone, {17, 4, 3, 1}, {240, 16, 255, 0}, {15, 1, 16, 0}},
        {Role::kFirst, {17, 3, 3, 2}, {255, 255, 255, 0}, {16, 16, 16, 0}},
        {Role::kFirst, {33, 4, 3, 2}, {255, 255, 255, 255}, {32, 32, 32, 32}},
        {Role::kMiddle, {33, 3, 4, 2}, {0x800 * 5, 0, 65535, 9}, {5, 0, 32, 0}},
        {Role::kMiddle, {17, 4, 4, 2}, {65535, 65535, 65535, 65535}, {16, 16, 16, 16}},
        {Role::kLast, {17, 3, 3, 1}, {65535, 65535, 65535, 1234}, {16, 16, 16, 0}},
        {Role::kLast, {33, 3, 4, 1}, {65535, 65535, 65535, 0}, {32, 32, 32, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(RoleName(c.role)) + " " + KindName(c.kind));
        OwnedLink link = MakeRandomLink(c.kind, 2, CacheBytes(c.role));
        const StageOutcome got = RunStageOn(engine(), c.role, link.link, {c.input});
        ASSERT_EQ(got.result, 1);
        for (int ch = 0; ch < 4; ++ch) {
            // Channels the link does not output must come out as 0.
            const uint16_t expected = ch < c.kind.outputs ? Entry(link, c.node, ch) : 0;
            EXPECT_EQ(got.out[0][static_cast<size_t>(ch)], expected) << "channel " << ch;
        }
    }
}

// In-place stages remember the input of the previous pixel, not what it became: a pixel equal to
// its predecessor's output is converted on its own.
TEST_P(StageTest, InPlaceStagesCompareWithThePreviousInput) {
    for (Role role : {Role::kLone, Role::kMiddle}) {
        SCOPED_TRACE(RoleName(role));
        const LinkKind kind = KindFor(role);
        OwnedLink link = MakeRandomLink(kind, 1, CacheBytes(role));
        const Values x = RandomInput(role, 1, 31, 0)[0];
        const Values y = Reference(link, x, InputChannelBytes(role));
        // Once pixel 0 is converted the row in memory holds y, y, y. A stage that compared pixel 1
        // with that memory would take it for a repeat and give y instead of z. The third pixel
        // does repeat the second input and gets z.
        const StageOutcome got = RunStageOn(engine(), role, link.link, {x, y, y});
        ASSERT_EQ(got.result, 3);
        const Values z = Reference(link, y, InputChannelBytes(role));
        // If z equalled y, both ways of comparing would give the same row.
        ASSERT_NE(z, y);
        EXPECT_EQ(got.out, (ValueRow{y, z, z}));
    }
}

TEST_P(StageTest, EmptyRowsConvertNothing) {
    for (Role role : kRoles) {
        OwnedLink link = MakeRandomLink(KindFor(role), 1, CacheBytes(role));
        const std::vector<uint8_t> cacheBefore = link.cache;
        // A well-formed link with no pixels gives the count 0, not the -1 of a refusal.
        EXPECT_EQ(RunStageOn(engine(), role, link.link, {}).result, 0) << RoleName(role);
        EXPECT_EQ(link.cache, cacheBefore);
    }
}

// GoogleTest needs these names to be unique and made of letters, digits or underscores, so
// Engine::name must stay within that.
INSTANTIATE_TEST_SUITE_P(BothEngines, StageTest, ::testing::Values(&EngineA(), &EngineB()),
                         [](const auto& info) { return std::string("Engine") + info.param->name; });

}  // namespace
}  // namespace linktest
