# The fuzz targets and the sources they share (relative to fuzz/). Read by the fuzz project
# (libFuzzer) and by the unit-test tree, which replays each target's regression inputs.
# Each target, and what it calls:
#   fuzz_pipeline   SelectChainDriver and the chain drivers (the row pipeline, inside the library)
#   fuzz_transform  TranslateColors, TranslateRGBBitmapBits
#   fuzz_binary     TranslateRGBBitmapToBinary, TranslateRGBBitmapToBinaryCache
#   fuzz_scaling    TranslateRGBBitmapToBinaryWithScaling
#   fuzz_stretch    TranslateStretchRGBBitmapToBinary, ...ToGrayBinary
# The tests' reference screening and packing loops, which fuzz_binary, fuzz_scaling and
# fuzz_stretch compare with.
set(VFUZZ_COMMON_SOURCES transform_image.cpp ../tests/screen/reference_binary.cpp
    ../tests/screen/reference_scaling.cpp ../tests/stretch/reference_render.cpp)
set(VFUZZ_TARGETS fuzz_pipeline fuzz_transform fuzz_binary fuzz_scaling fuzz_stretch)
