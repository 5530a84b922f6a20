// One fuzz input against one transform: the image is drawn from the input and copied with a
// drawn engine (now and then while its sizes are rewritten), then `call(transform, in)` runs one
// to three times in a row (engine B's caches carry over from call to call), and the transform is
// freed. After every call the transform holds what it held, but for its caches, scratch areas
// and chain-driver slot; every block the calls took must be back by the end.
#pragma once

#include <vector>

#include "harness.h"
#include "tail_buffer.h"
#include "transform_image.h"
#include "transform_integrity.h"
#include "veldrina/veldrina.h"

namespace vfuzz {

template <class Call>
int RunOnDrawnTransform(Input& in, const char* what, Call call) {
    const size_t liveBefore = vtest::LiveBlocks();
    static const TailBuffer room(kLargeCapacity);
    const Image image = DrawImage(in, room);
    if (image.data == nullptr) {
        return 0;
    }
    SetU32(image, kImageEngineFlag, in.Below(2));
    CopyTimeRewrite rewrite(in, image);
    ColorTransform* t = CopyColorTransformMToH(image.data);
    rewrite.Done();
    if (t == nullptr) {
        return 0;
    }
    static std::vector<uint8_t> snapshot;
    const TransformIntegrity integrity(t, snapshot);
    const uint32_t calls = 1 + in.Below(3);
    for (uint32_t c = 0; c < calls; ++c) {
        call(t, in);
        vtest::FailAllocation(0);
        integrity.Check(what);
    }
    FreeColorTransform(t);
    ExpectNoLeak(liveBefore, what);
    return 0;
}

}  // namespace vfuzz
