# Sources of this subsystem, relative to src/.
list(APPEND VELDRINA_CORE_SOURCES
  stretch/source_readers.cpp
)
