// Every block of a JPEG picture as the inverse DCT receives it: the first
// component's coefficients times its quantiser, read by libjpeg-turbo.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// 64 coefficients in CoefBlock's layout: F(u, v) at u * 8 + v.
using CoefficientBlock = std::array<int32_t, 64>;

// False when the file cannot be read as a JPEG picture.
bool ReadPictureBlocks(const std::string& name, std::vector<CoefficientBlock>& blocks);
