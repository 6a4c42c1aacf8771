/*
 * Reads a JPEG's coefficients through libjpeg, without running its inverse DCT, and turns them
 * into dequantised blocks. ReadPictureBlocks holds the file and the decompressor while
 * AppendBlocks walks the first component. A libjpeg error jumps back to the setjmp, so success and
 * failure share one cleanup.
 */
#include "tests/decoder/picture_blocks.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

struct ErrorExit {
    // Has to stay the first member, as LeaveOnError casts the pointer to it back to ErrorExit.
    jpeg_error_mgr Manager;
    std::jmp_buf Back;
};

void LeaveOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->Back, 1); }

// libjpeg's blocks are in natural order, row v, column u.
void AppendBlocks(jpeg_decompress_struct& info, jvirt_barray_ptr coefficients, std::vector<CoefficientBlock>& blocks) {
    const jpeg_component_info& component = info.comp_info[0];
    for (JDIMENSION by = 0; by < component.height_in_blocks; ++by) {
        JBLOCKARRAY row =
            info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), coefficients, by, 1, FALSE);
        for (JDIMENSION bx = 0; bx < component.width_in_blocks; ++bx) {
            CoefficientBlock& block = blocks.emplace_back();
            // Transposes while dequantising: k = 1 is row 0, column 1, and lands at index 8.
            for (int k = 0; k < 64; ++k)
                block[static_cast<size_t>((k % 8) * 8 + k / 8)] =
                    int32_t{row[0][bx][k]} * int32_t{component.quant_table->quantval[k]};
        }
    }
}

}  // namespace

bool ReadPictureBlocks(const std::string& name, std::vector<CoefficientBlock>& blocks) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return false;
    jpeg_decompress_struct info;
    ErrorExit errors;
    info.err = jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = LeaveOnError;
    jpeg_create_decompress(&info);
    bool read = false;
    if (setjmp(errors.Back) == 0) {
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        // Blocks appended here stay in the vector even if finishing then fails.
        AppendBlocks(info, jpeg_read_coefficients(&info)[0], blocks);
        jpeg_finish_decompress(&info);
        read = true;
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return read;
}
