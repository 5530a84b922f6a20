# Sources of this subsystem, relative to src/.
list(APPEND VELDRINA_CORE_SOURCES
  screen/bitmap_to_binary.cpp
  screen/plane_packers.cpp
  screen/row_binarizer.cpp
  screen/screening.cpp
  # scaling conversion
  screen/scaling.cpp
  screen/scaling_context.cpp
  screen/scaling_rows.cpp
  screen/scaling_steps.cpp
)
