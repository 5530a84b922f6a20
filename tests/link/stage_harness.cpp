/*
 * Lets a test drive any of the four stages of either engine through one call, with pixels given as
 * four channel values. RunStageOn packs the row into bytes, calls the engine's function for the
 * role and unpacks whichever row that stage wrote. The role alone decides the formats: working
 * pixels have 1 byte per channel, intermediate pixels 2. The cache helpers share this packing, so
 * a planted entry has the same byte layout as the rows.
 */
#include "stage_harness.h"

#include <cstring>

#include "link/engine_a.h"
#include "link/engine_b.h"

namespace linktest {

using veldrina::IntermediatePixel;

const char* RoleName(Role role) {
    switch (role) {
        case Role::kLone:
            return "lone";
        case Role::kFirst:
            return "first";
        case Role::kMiddle:
            return "middle";
        case Role::kLast:
            return "last";
    }
    return "?";
}

const Engine& EngineA() {
    // Built on first use, so its address can already be taken while test parameters are set up
    // before main, and it stays valid for the whole run.
    static const Engine e{"A",
                          veldrina::TranslateSingleLink,
                          veldrina::TranslateFirstLink,
                          veldrina::TranslateMiddleLink,
                          veldrina::TranslateLastLink,
                          false};
    return e;
}

const Engine& EngineB() {
    static const Engine e{"B",
                          veldrina::TranslateSingleLinkDlut,
                          veldrina::TranslateFirstLinkDlut,
                          veldrina::TranslateMiddleLinkDlut,
                          veldrina::TranslateLastLinkDlut,
                          true};
    return e;
}

size_t CacheBytes(Role role) {
    // A pixel takes 4 bytes if working and 8 if intermediate. The first stage needs 5 * (4 + 8) =
    // 60 bytes, the middle one 5 * (8 + 8) = 80.
    switch (role) {
        case Role::kLone:
            return 40;
        case Role::kFirst:
            return 60;
        case Role::kMiddle:
            return 80;
        case Role::kLast:
            return 60;
    }
    return 0;
}

int InputChannelBytes(Role role) {
    return role == Role::kLone || role == Role::kFirst ? 1 : 2;
}

bool Accepts(Role role, const LinkKind& kind) {
    // Table entries must be as wide as the channels the stage writes: 1 byte for lone and last, 2
    // for first and middle. Grid points are not looked at.
    switch (role) {
        case Role::kLone:
            return kind.entryBytes == 1;
        case Role::kFirst:
            return kind.outputs == 3 && kind.entryBytes == 2;
        case Role::kMiddle:
            return kind.entryBytes == 2;
        case Role::kLast:
            return kind.inputs == 3 && kind.entryBytes == 1;
    }
    return false;
}

namespace {

bool WorkingIn(Role role) {
    return role == Role::kLone || role == Role::kFirst;
}
bool WorkingOut(Role role) {
    return role == Role::kLone || role == Role::kLast;
}

// A row of `count` pixels of `bytes` each, starting one byte into its buffer.
struct OddRow {
    std::vector<uint8_t> buffer;
    uint8_t* at;
    // The extra byte also keeps the buffer non-empty for a row of 0 pixels. An OddRow must not be
    // copied, because the copy's pointer would still lead into the first buffer.
    OddRow(size_t count, size_t bytes, uint8_t fill) : buffer(count * bytes + 1, fill) {
        at = buffer.data() + 1;
    }
};

// Working channels keep only their low byte, so 0x0101 would be stored as 1. Intermediate pixels
// are copied as bytes because the target need not be aligned.
void Store(uint8_t* at, bool working, const Values& v) {
    if (working) {
        for (int c = 0; c < 4; ++c) {
            at[c] = static_cast<uint8_t>(v[static_cast<size_t>(c)]);
        }
    } else {
        const IntermediatePixel p = MakeIntermediate(v);
        std::memcpy(at, p.bytes, 8);
    }
}

Values Load(const uint8_t* at, bool working) {
    if (working) {
        return WorkingValues(at);
    }
    IntermediatePixel p;
    std::memcpy(p.bytes, at, 8);
    return IntermediateValues(p);
}

}  // namespace

StageOutcome RunStageOn(const Engine& engine, Role role, const veldrina::CustomLink& link,
                        const ValueRow& in) {
    const size_t n = in.size();
    const size_t inBytes = WorkingIn(role) ? 4 : 8;
    const size_t outBytes = WorkingOut(role) ? 4 : 8;
    OddRow input(n, inBytes, 0);
    OddRow output(n, outBytes, 0xA5);
    for (size_t i = 0; i < n; ++i) {
        Store(input.at + inBytes * i, WorkingIn(role), in[i]);
    }
    const int32_t count = static_cast<int32_t>(n);
    int32_t result = 0;
    uint8_t* written = output.at;
    switch (role) {
        case Role::kLone:
            result = engine.lone(&link, input.at, count);
            // The stage wrote over its input. Lone and middle have input and output pixels of
            // equal size, so the loop below can step by outBytes.
            written = input.at;
            break;
        case Role::kFirst:
            result = engine.first(&link, input.at, reinterpret_cast<IntermediatePixel*>(output.at),
                                  count);
            break;
        case Role::kMiddle:
            result = engine.middle(&link, reinterpret_cast<IntermediatePixel*>(input.at), count);
            written = input.at;
            break;
        case Role::kLast:
            result = engine.last(&link, reinterpret_cast<const IntermediatePixel*>(input.at),
                                 output.at, count);
            break;
    }
    StageOutcome outcome{result, {}};
    // The row is read back whatever the result says, so after a refusal the test sees what the
    // stage left there.
    for (size_t i = 0; i < n; ++i) {
        outcome.out.push_back(Load(written + outBytes * i, WorkingOut(role)));
    }
    return outcome;
}

ValueRow RandomInput(Role role, size_t count, uint32_t seed, int repeatEvery) {
    ValueRow row;
    if (InputChannelBytes(role) == 1) {
        const std::vector<uint8_t> bytes = RandomWorkingRow(count, seed, repeatEvery);
        for (size_t i = 0; i < count; ++i) {
            row.push_back(WorkingValues(&bytes[4 * i]));
        }
    } else {
        for (const IntermediatePixel& p : RandomIntermediateRow(count, seed, repeatEvery)) {
            row.push_back(IntermediateValues(p));
        }
    }
    return row;
}

ValueRow UntouchedOutput(Role role, const ValueRow& in) {
    if (role == Role::kLone || role == Role::kMiddle) {
        return in;
    }
    // Two 0xA5 bytes read as 0xA5A5 in either byte order.
    const uint16_t fill = WorkingOut(role) ? 0xA5 : 0xA5A5;
    return ValueRow(in.size(), Values{fill, fill, fill, fill});
}

std::vector<LinkKind> AllKinds() {
    std::vector<LinkKind> kinds;
    // Gives 2 * 2 * 2 * 2 = 16 kinds. Tests draw one seed after another along this list, so a new
    // order changes their random rows.
    for (int g : {17, 33}) {
        for (int inputs : {3, 4}) {
            for (int outputs : {3, 4}) {
                for (int entryBytes : {1, 2}) {
                    kinds.push_back({g, inputs, outputs, entryBytes});
                }
            }
        }
    }
    return kinds;
}

std::string KindName(const LinkKind& kind) {
    // For example 17pt 3in4out8bit.
    return std::to_string(kind.gridPoints) + "pt " + std::to_string(kind.inputs) + "in" +
           std::to_string(kind.outputs) + "out" + std::to_string(8 * kind.entryBytes) + "bit";
}

}  // namespace linktest

namespace linktest {

void WriteCacheEntry(OwnedLink& link, Role role, int e, const Values& key, const Values& result) {
    const size_t keyBytes = WorkingIn(role) ? 4 : 8;
    // Needs e from 0 to 4 and a cache of at least CacheBytes(role) bytes. In the first stage entry
    // 2 starts at byte 24 and its result at byte 28.
    const size_t entryBytes = CacheBytes(role) / 5;
    uint8_t* at = link.cache.data() + entryBytes * static_cast<size_t>(e);
    Store(at, WorkingIn(role), key);
    Store(at + keyBytes, WorkingOut(role), result);
}

std::pair<Values, Values> ReadCacheEntry(const OwnedLink& link, Role role, int e) {
    const size_t keyBytes = WorkingIn(role) ? 4 : 8;
    const size_t entryBytes = CacheBytes(role) / 5;
    const uint8_t* at = link.cache.data() + entryBytes * static_cast<size_t>(e);
    return {Load(at, WorkingIn(role)), Load(at + keyBytes, WorkingOut(role))};
}

}  // namespace linktest
