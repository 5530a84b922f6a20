// The source row readers as they were first written, kept as the tests' reference for the
// library's readers: one pixel at a time, each working-pixel byte stored on its own. Not linked
// into the library.
#pragma once

#include <cstdint>

#include "stretch/source_reader.h"

namespace vref {

// Same shapes and meanings as the readers of stretch/source_reader.h.
void ReadRow1(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
              const veldrina::SourceReaderTable* table, int32_t outStep);
void ReadRow4(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
              const veldrina::SourceReaderTable* table, int32_t outStep);
void ReadRow8(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
              const veldrina::SourceReaderTable* table, int32_t outStep);
void ReadRow16Masks(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
                    const veldrina::SourceReaderTable* table, int32_t outStep);
void ReadRow16(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
               const veldrina::SourceReaderTable* table, int32_t outStep);
void ReadRow24(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
               const veldrina::SourceReaderTable* table, int32_t outStep);
void ReadRow24Rgb(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
                  const veldrina::SourceReaderTable* table, int32_t outStep);
void ReadRow32Masks(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
                    const veldrina::SourceReaderTable* table, int32_t outStep);
void ReadRow32(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
               const veldrina::SourceReaderTable* table, int32_t outStep);

}  // namespace vref
