/*
 * Instantiates the selection template for 3 and 4 axes as ordinary functions whose addresses fit
 * SimplexSelector.
 */
#include "link/simplex_select.h"

namespace veldrina {

void SelectSimplex3D(const int32_t* indices, int32_t* fractions, int32_t* vertices,
                     int32_t nodeShift, int32_t gridPoints, const int32_t* vertexOffsets) {
    SelectSimplex<3>(indices, fractions, vertices, nodeShift, gridPoints, vertexOffsets);
}

void SelectSimplex4D(const int32_t* indices, int32_t* fractions, int32_t* vertices,
                     int32_t nodeShift, int32_t gridPoints, const int32_t* vertexOffsets) {
    // Fractions 5, 9, 5, 2 become 9, 5, 5, 2, reading vertexOffsets elements 1, 2, 6 and 14.
    SelectSimplex<4>(indices, fractions, vertices, nodeShift, gridPoints, vertexOffsets);
}

}  // namespace veldrina
