// Runs one stage of either engine on a row given as channel values, for tests that hold for all
// four stages and both engines.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "link/custom_link.h"
#include "link_fixture.h"

namespace linktest {

enum class Role { kLone, kFirst, kMiddle, kLast };
inline constexpr Role kRoles[] = {Role::kLone, Role::kFirst, Role::kMiddle, Role::kLast};
const char* RoleName(Role role);

using LoneStageFn = int32_t (*)(const veldrina::CustomLink*, uint8_t*, int32_t);
using FirstStageFn = int32_t (*)(const veldrina::CustomLink*, const uint8_t*,
                                 veldrina::IntermediatePixel*, int32_t);
using MiddleStageFn = int32_t (*)(const veldrina::CustomLink*, veldrina::IntermediatePixel*,
                                  int32_t);
using LastStageFn = int32_t (*)(const veldrina::CustomLink*, const veldrina::IntermediatePixel*,
                                uint8_t*, int32_t);

struct Engine {
    const char* name;
    LoneStageFn lone;
    FirstStageFn first;
    MiddleStageFn middle;
    LastStageFn last;
    bool cached;  // engine B: each link needs a cache block of CacheBytes(role)
};
const Engine& EngineA();
inline void PrintTo(const Engine* engine, std::ostream* os) {
    *os << "engine " << engine->name;
}
const Engine& EngineB();

// Cache block bytes of a stage under engine B: 5 entries of key + result.
size_t CacheBytes(Role role);
// Bytes per channel of the values the stage reads.
int InputChannelBytes(Role role);
// Whether the stage converts a link of this kind.
bool Accepts(Role role, const LinkKind& kind);

using Values = std::array<uint16_t, 4>;
using ValueRow = std::vector<Values>;

struct StageOutcome {
    int32_t result;
    ValueRow out;
};

// Runs the stage on `in`; rows start at odd addresses. The output row of the first and last
// stages starts filled with 0xA5 bytes, so what the stage did not write shows.
StageOutcome RunStageOn(const Engine& engine, Role role, const veldrina::CustomLink& link,
                        const ValueRow& in);

// Random rows in the stage's input format.
ValueRow RandomInput(Role role, size_t count, uint32_t seed, int repeatEvery);

// The untouched output row RunStageOn starts from (the input row for in-place stages).
ValueRow UntouchedOutput(Role role, const ValueRow& in);

std::vector<LinkKind> AllKinds();  // 17/33 points, 3/4 inputs, 3/4 outputs, 8/16-bit entries
std::string KindName(const LinkKind& kind);

}  // namespace linktest

namespace linktest {

// Writes entry `e` of a stage's cache block: the raw input pixel `key`, then the raw output pixel.
void WriteCacheEntry(OwnedLink& link, Role role, int e, const Values& key, const Values& result);
// Reads back entry `e`.
std::pair<Values, Values> ReadCacheEntry(const OwnedLink& link, Role role, int e);

}  // namespace linktest
