// The basic version's neural network: eleven model output variables, scaled
// to their published ranges, through three sigmoid hidden nodes to the
// distortion index, which a sigmoid maps to the objective difference grade
// (-3.98 .. 0.22).
#pragma once

struct PeaqResult;

namespace peaq {

// Fills result->distortionIndex and result->odg from the other fields.
void MapToGrade(PeaqResult* result);

}  // namespace peaq
