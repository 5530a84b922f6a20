# The fuzz targets over the tools' file readers (sources in fuzz/tools/), a list of their own
# beside ../targets.cmake: they link the tools' libraries (Little CMS, libpng, libjpeg, JSON)
# besides the library's core. Read by fuzz/tools/CMakeLists.txt, by the tools' test tree, which
# replays their regression inputs, and by scripts/fuzz.sh.
#   fuzz_inspect  transform files through inspect's diagnosis, its verdict checked against
#                 CopyColorTransformMToH and TranslateColors
#   fuzz_screens  matrix manifests with their four PGM files (ReadMatrixSet)
#   fuzz_image    PNG and JPEG input through the veldrina command's image reader
set(VFUZZ_TOOL_TARGETS fuzz_inspect fuzz_screens fuzz_image)
