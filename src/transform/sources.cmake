# Sources of this subsystem, relative to src/.
list(APPEND VELDRINA_CORE_SOURCES
  transform/color_records.cpp
  transform/color_transform.cpp
  transform/pixel_layouts.cpp
  transform/translate_bitmap_bits.cpp
  transform/translate_colors.cpp
  transform/translate_row.cpp
)
