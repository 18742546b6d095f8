/*
 * Decodes JPEG and PNG bytes to 8-bit BGR or BGRA, refusing a file from its header when the
 * picture exceeds the budget or the compressed data is too short to hold it. DecodeImageFileBGR
 * picks the format from the first bytes, and ReadImageFileBGR loads a disk file and hands it on.
 * In both formats the error state lives in the caller's frame, a worker calls setjmp before its
 * first library read, and library errors and warnings about the data jump back there with a
 * message that becomes the reason. Pixel memory comes from the caller's allocator once the header
 * checks have passed.
 */
#include "Runtime/Images/ImageFileReading.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace
{
// The source manager followed by the two bytes of a substitute end-of-image marker.
struct JPEGMemorySource
{
    // Must stay the first member: libjpeg holds a pointer to it, and JPEGMemoryFillInputBuffer
    // casts that pointer back to the whole struct.
    jpeg_source_mgr pub;
    // Kept beside the manager because libjpeg goes on reading these bytes after the fill function
    // has returned.
    JOCTET endOfImage[2];
};
} // namespace

// Does not return, as libjpeg requires of error_exit. The cast holds because pub is the manager's
// first member. The message is formatted before the jump, so the caller can still read it after
// destroying the decoder.
void JPEGErrorExit(j_common_ptr decoder)
{
    (*decoder->err->output_message)(decoder);
    JPEGErrorManager* manager = reinterpret_cast<JPEGErrorManager*>(decoder->err);
    (*decoder->err->format_message)(decoder, manager->message);
    longjmp(manager->jump, 1);
}

namespace
{
// The messages of this loader's own refusals.
enum
{
    // These codes continue in the order of kJPEGMessages: libjpeg finds a text by subtracting
    // first_addon_message, so 1002 is entry 2, the arithmetic-coding refusal. A new code needs its
    // text at the same place, and the last one belongs in last_addon_message.
    kJPEGMsgTooManyScans = 1000,
    kJPEGMsgTooLittleData,
    kJPEGMsgArithmetic,
    kJPEGMsgOverBudget
};
const char* const kJPEGMessages[] = {"More than %d scans", "%u bytes of scans cannot hold a %ux%u picture",
                                     "Arithmetic-coded files are not read",
                                     "A %ux%u picture is larger than this reader takes (%u)", nullptr};

// libjpeg passes level -1 for a warning and 0 or more for trace messages. Traces and the two
// exempt warnings go on to the standard handler saved in standardEmit.
void JPEGEmitMessage(j_common_ptr decoder, int level)
{
    JPEGErrorManager* manager = reinterpret_cast<JPEGErrorManager*>(decoder->err);
    // A warning is corrupt data libjpeg would decode on from, making up the
    // rest of the picture; only the version and colour-transform notes of a
    // marker are not about the data.
    const int code = decoder->err->msg_code;
    if (level < 0 && code != JWRN_JFIF_MAJOR && code != JWRN_ADOBE_XFORM)
        (*decoder->err->error_exit)(decoder);
    manager->standardEmit(decoder, level);
}

// libjpeg calls this progress monitor repeatedly while it works, so the limit also takes effect in
// the middle of a long decode. With a limit of 100, scan 100 passes and scan 101 is an error.
void JPEGLimitScans(j_common_ptr decoder)
{
    // The is_decompressor test has to come first: input_scan_number exists only in the
    // decompressor's struct.
    if (decoder->is_decompressor && reinterpret_cast<j_decompress_ptr>(decoder)->input_scan_number > kJPEGMaxScans)
        ERREXIT1(decoder, kJPEGMsgTooManyScans, kJPEGMaxScans);
}
} // namespace

void JPEGQuietMessage(j_common_ptr)
{
}

void JPEGInitCheckedErrors(jpeg_decompress_struct& decoder, JPEGErrorManager& errors,
                           void (*outputMessage)(j_common_ptr))
{
    // Sets the standard handlers first; the lines below replace some of them, so this call cannot
    // move down. It runs before jpeg_create_decompress, which clears the decoder but keeps err.
    decoder.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = &JPEGErrorExit;
    errors.pub.output_message = outputMessage;
    // Saved before the next line overwrites it; the other way round, JPEGEmitMessage would call
    // itself without end.
    errors.standardEmit = errors.pub.emit_message;
    errors.pub.emit_message = &JPEGEmitMessage;
    errors.pub.addon_message_table = kJPEGMessages;
    errors.pub.first_addon_message = kJPEGMsgTooManyScans;
    errors.pub.last_addon_message = kJPEGMsgOverBudget;
    errors.progress = jpeg_progress_mgr();
    errors.progress.progress_monitor = &JPEGLimitScans;
}

void JPEGReadCheckedHeader(j_decompress_ptr decoder, const uint8_t* bytes, size_t length,
                           const ImageBudget& budget)
{
    decoder->mem->max_memory_to_use = kJPEGMemoryLimit;
    // Attached here and not in JPEGInitCheckedErrors, because jpeg_create_decompress clears the
    // progress pointer along with the rest of the struct.
    decoder->progress = &reinterpret_cast<JPEGErrorManager*>(decoder->err)->progress;
    JPEGSetMemorySource(decoder, bytes, length);
    // TRUE makes a file holding only tables an error, so past this line there is a picture with
    // its dimensions and components filled in.
    jpeg_read_header(decoder, TRUE);
    const JDIMENSION width = decoder->image_width;
    const JDIMENSION height = decoder->image_height;
    if (!ImageFitsBudget(width, height, budget))
        ERREXIT3(decoder, kJPEGMsgOverBudget, unsigned(width), unsigned(height), unsigned(budget.longSide));
    // An arithmetic-coded block can take less than a bit: no bound follows from the bytes.
    if (decoder->arith_code)
        ERREXIT(decoder, kJPEGMsgArithmetic);
    // Counts the 8 x 8 blocks of all components. A 1280 x 720 picture with colour halved both ways
    // has 160 x 90 + 2 x (80 x 45) = 21600 blocks, so its scans need at least 2700 bytes.
    uint64_t blocks = 0;
    for (int c = 0; c < decoder->num_components; ++c)
        blocks += uint64_t(decoder->comp_info[c].width_in_blocks) * decoder->comp_info[c].height_in_blocks;
    // Tables, comments and padding code no pixel: only the scans count.
    const size_t scanBytes = JPEGScanBytes(bytes, length);
    if (blocks > uint64_t(scanBytes) * 8)
        ERREXIT3(decoder, kJPEGMsgTooLittleData, unsigned(scanBytes), unsigned(width), unsigned(height));
}

// Adds up the data of every scan, since a progressive file has several. Stuffed zeros and restart
// markers inside a scan are counted too, so the result errs upwards and a sound file is not
// refused for them.
size_t JPEGScanBytes(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return 0;
    size_t scan = 0;
    size_t i = 2;
    while (i + 1 < length)
    {
        // Fill bytes and anything between segments carry nothing.
        if (bytes[i] != 0xFF || bytes[i + 1] == 0xFF)
        {
            ++i;
            continue;
        }
        const uint8_t marker = bytes[i + 1];
        i += 2;
        if (marker == JPEG_EOI)
            break;
        // These markers stand alone, with no length field to step over. When the length field
        // itself is cut off, the loop condition ends the walk.
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || i + 2 > length)
            continue;
        // The length includes its own two bytes, so adding it to the position of the length field
        // lands just past the segment.
        i += (size_t(bytes[i]) << 8) | bytes[i + 1];
        if (marker != 0xDA)
            continue;
        // The scan's data runs to the next marker that is neither a stuffed
        // zero nor a restart.
        const size_t start = i;
        // In FF D8 FF DA 00 02 12 FF 00 34 FF D9 the data starts at index 6, passes the stuffed FF
        // 00 and stops at index 10, giving 4 bytes. The index stays on the marker's FF so that the
        // outer loop reads that marker next.
        while (i + 1 < length &&
               !(bytes[i] == 0xFF && bytes[i + 1] != 0x00 && (bytes[i + 1] < 0xD0 || bytes[i + 1] > 0xD7)))
            ++i;
        // Without a closing marker the rest of the buffer is scan data, including the last byte,
        // which the pair test above cannot reach.
        if (i + 1 >= length)
            i = length;
        // A segment length that points past the end leaves start beyond i; the test keeps the
        // unsigned subtraction from wrapping.
        if (start < i)
            scan += i - start;
    }
    return scan;
}

uint64_t PNGPixelCarryingBytes(const uint8_t* bytes, size_t length, uint64_t enough)
{
    z_stream stream = {};
    if (bytes == nullptr || inflateInit(&stream) != Z_OK)
        return 0;
    // The output is counted and thrown away; only a block's bytes up to what
    // it produced count, so that blocks of no data and oversized block
    // headers carry nothing.
    uint8_t scratch[16384];
    uint64_t carrying = 0;
    uint64_t blockIn = 0;
    uint64_t blockOut = 0;
    bool ended = false;
    // Steps over the 8-byte signature, which PNGBeginRead has already checked for the bytes
    // PNGHeaderFits passes.
    size_t i = 8;
    while (!ended && carrying < enough && i + 8 <= length)
    {
        const size_t chunk = (size_t(bytes[i]) << 24) | (size_t(bytes[i + 1]) << 16) | (size_t(bytes[i + 2]) << 8) |
                             size_t(bytes[i + 3]);
        const uint8_t* type = bytes + i + 4;
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        // A chunk that claims more than the buffer holds is cut to the bytes present; the walk
        // stops after it.
        const size_t present = std::min(chunk, length - (i + 8));
        if (std::memcmp(type, "IDAT", 4) == 0)
        {
            // One zlib stream runs across all IDAT chunks, so the same inflate state is fed chunk
            // after chunk, and a deflate block may begin in one and end in the next.
            stream.next_in = const_cast<Bytef*>(bytes + i + 8);
            stream.avail_in = uInt(present);
            while (stream.avail_in > 0 && carrying + std::min(blockIn, blockOut) < enough)
            {
                stream.next_out = scratch;
                stream.avail_out = sizeof(scratch);
                const uLong inBefore = stream.total_in;
                const uLong outBefore = stream.total_out;
                // Z_BLOCK makes inflate return at block boundaries, so that the counters can be
                // settled per block. It also stops after the zlib header, whose two bytes produced
                // no output and so add nothing.
                const int result = inflate(&stream, Z_BLOCK);
                blockIn += stream.total_in - inBefore;
                blockOut += stream.total_out - outBefore;
                // The end of the stream leaves here as well as an error. Whatever the open block
                // has counted so far is added after the loops.
                if (result != Z_OK)
                {
                    ended = true;
                    break;
                }
                if (stream.data_type & 128) // at a block boundary
                {
                    // The smaller count wins: 900 bytes in for 300 out adds 300, 40 in for 16000
                    // out adds 40, and an empty block adds 0.
                    carrying += std::min(blockIn, blockOut);
                    blockIn = blockOut = 0;
                }
            }
        }
        if (present < chunk)
            break;
        // Length and type take 8 bytes and the checksum after the data takes 4; this walk does not
        // check the checksum.
        i += 8 + chunk + 4;
    }
    // Adds the block that was still open when the walk stopped, whether because enough was reached
    // or because the data ended.
    carrying += std::min(blockIn, blockOut);
    inflateEnd(&stream);
    return carrying;
}

// Orientation does not matter: 1536 x 2048 fits a budget of {2048, 1536} just as 2048 x 1536 does,
// while 2048 x 2048 does not. A side of zero is refused.
bool ImageFitsBudget(uint64_t width, uint64_t height, const ImageBudget& budget)
{
    const uint64_t longer = std::max(width, height);
    const uint64_t shorter = std::min(width, height);
    return shorter >= 1 && longer <= uint64_t(budget.longSide) && shorter <= uint64_t(budget.shortSide);
}

void JPEGMemoryInitSource(j_decompress_ptr)
{
}

void JPEGMemoryTermSource(j_decompress_ptr)
{
}

boolean JPEGMemoryFillInputBuffer(j_decompress_ptr decoder)
{
    JPEGMemorySource* source = reinterpret_cast<JPEGMemorySource*>(decoder->src);
    // Under JPEGEmitMessage this warning is an error jump, so a file that ends early fails here.
    // The lines below serve an error manager that lets warnings pass.
    WARNMS(decoder, JWRN_JPEG_EOF);
    source->endOfImage[0] = JOCTET(0xFF);
    source->endOfImage[1] = JOCTET(JPEG_EOI);
    source->pub.next_input_byte = source->endOfImage;
    source->pub.bytes_in_buffer = 2;
    return TRUE;
}

void JPEGMemorySkipInputData(j_decompress_ptr decoder, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = decoder->src;
    // A skip may reach beyond the buffer. With 10 bytes left and 15 to skip, 5 remain after the
    // first round, and each refill that returns offers 2 more.
    while (count > long(source->bytes_in_buffer))
    {
        count -= long(source->bytes_in_buffer);
        (*source->fill_input_buffer)(decoder);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

// The bytes are not copied: they must stay valid until decoding ends.
void JPEGSetMemorySource(j_decompress_ptr decoder, const uint8_t* bytes, size_t length)
{
    // The permanent pool frees the source together with the decoder. A decoder used again keeps
    // its source and only has the fields below set anew.
    if (decoder->src == nullptr)
        decoder->src = static_cast<jpeg_source_mgr*>((*decoder->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(decoder), JPOOL_PERMANENT, sizeof(JPEGMemorySource)));
    jpeg_source_mgr* source = decoder->src;
    source->init_source = &JPEGMemoryInitSource;
    source->fill_input_buffer = &JPEGMemoryFillInputBuffer;
    source->skip_input_data = &JPEGMemorySkipInputData;
    source->resync_to_restart = &jpeg_resync_to_restart;
    source->term_source = &JPEGMemoryTermSource;
    source->next_input_byte = bytes;
    source->bytes_in_buffer = length;
}

void PNGReadFromMemory(png_structp png, png_bytep destination, png_size_t count)
{
    PNGMemoryReader* reader = static_cast<PNGMemoryReader*>(png_get_io_ptr(png));
    const size_t copied = count < reader->remaining ? count : reader->remaining;
    // memcpy must not be given a null pointer, even for zero bytes.
    if (copied != 0)
        std::memcpy(destination, reader->position, copied);
    reader->position += copied;
    reader->remaining -= copied;
    // A short read would leave the library decoding whatever the buffer held.
    if (copied < count)
        png_error(png, "read past the end of the data");
}

void PNGWarningIgnore(png_structp, png_const_charp)
{
}

// libpng requires that an error handler does not return. The jump lands at the latest setjmp on
// this png, whose function must still be running.
void PNGErrorStop(png_structp png, png_const_charp message)
{
    if (PNGReadState* state = static_cast<PNGReadState*>(png_get_error_ptr(png)))
        std::snprintf(state->message, sizeof(state->message), "%s", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

void PNGWarningAsError(png_structp png, png_const_charp message)
{
    png_error(png, message);
}

bool HasPNGSignature(const uint8_t* bytes, size_t length)
{
    return bytes != nullptr && length >= 8 && png_sig_cmp(const_cast<png_bytep>(bytes), 0, 8) == 0;
}

// Also cleans up after a PNGBeginRead that stopped halfway: png may exist without info, or neither
// may.
PNGReadState::~PNGReadState()
{
    if (png != nullptr)
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
}

// libpng keeps pointers to the state and to its reader, so the state must not be copied or moved
// after this call, and the bytes must outlive it.
bool PNGBeginRead(PNGReadState& state, const uint8_t* bytes, size_t length, const ImageBudget& budget)
{
    if (!HasPNGSignature(bytes, length))
        return false;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, &PNGErrorStop, &PNGWarningAsError);
    if (state.png == nullptr)
        return false;
    state.info = png_create_info_struct(state.png);
    if (state.info == nullptr)
        return false;
    state.budget = budget;
    state.file = bytes;
    state.fileLength = length;
    png_set_benign_errors(state.png, 0);
    // Both limits are the longer side, because the orientation is not known yet. Under {2048,
    // 1536} a 2048 x 2048 file passes here and is refused by PNGHeaderFits.
    png_set_user_limits(state.png, png_uint_32(budget.longSide), png_uint_32(budget.longSide));
    // Metadata no decoder uses is skipped unread (no allocation, no warning of its own).
    static const png_byte kKeptChunks[] = {'g', 'A', 'M', 'A', 0};
    // The order matters: -1 first drops the ancillary chunks, then the next call brings gAMA back.
    // A name in the list is four letters and a zero, and the final 1 counts names.
    png_set_keep_unknown_chunks(state.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(state.png, PNG_HANDLE_CHUNK_AS_DEFAULT, kKeptChunks, 1);
    state.reader = {bytes, length};
    png_set_read_fn(state.png, &state.reader, &PNGReadFromMemory);
    return true;
}

bool PNGHeaderFits(const PNGReadState& state)
{
    const uint64_t width = png_get_image_width(state.png, state.info);
    const uint64_t height = png_get_image_height(state.png, state.info);
    if (!ImageFitsBudget(width, height, state.budget))
        return false;
    // The pixel bits alone, without filter bytes, so that interlaced files pass too.
    const uint64_t bits = uint64_t(png_get_bit_depth(state.png, state.info)) * png_get_channels(state.png, state.info);
    const uint64_t kDeflateMaxRatio = 1032;
    const uint64_t pixelBytes = width * height * bits / 8;
    // Rounded up: a 1024 x 1024 RGBA picture has 4194304 pixel bytes and needs 4065 bytes of
    // carrying data. A single 1-bit pixel rounds down to 0 pixel bytes and needs none.
    const uint64_t enough = (pixelBytes + kDeflateMaxRatio - 1) / kDeflateMaxRatio;
    return PNGPixelCarryingBytes(state.file, state.fileLength, enough) >= enough;
}

namespace
{
// Kept apart from PNGFileHeaderFits so that the state, which has a destructor, lives in a frame
// the jump does not cross.
bool ReadPNGHeader(PNGReadState& state)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_read_info(state.png, state.info);
    return PNGHeaderFits(state);
}
} // namespace

bool PNGFileHeaderFits(const uint8_t* bytes, size_t length, const ImageBudget& budget)
{
    PNGReadState state;
    return PNGBeginRead(state, bytes, length, budget) && ReadPNGHeader(state);
}

// Only registers the transformations; they reach the reported row layout with
// png_read_update_info, which is left to the caller.
void PNGAskForARGB(const PNGReadState& state, bool swapAlpha)
{
    png_structp png = state.png;
    const int bitDepth = png_get_bit_depth(png, state.info);
    const int colorType = png_get_color_type(png, state.info);
    png_set_strip_16(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, state.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (swapAlpha)
        png_set_swap_alpha(png);
    // Applies only to rows without alpha; a file's own alpha, or the one made from tRNS, is not
    // overwritten.
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
}

namespace
{
// libjpeg and libpng jump out of these on an error: nothing in their frames
// has a destructor.
bool DecodeJPEGToBGR(JPEGErrorManager& errors, jpeg_decompress_struct& decoder, const uint8_t* bytes, size_t length,
                     const ImageBudget& budget, ImageFilePixels layout, ImageRowsAllocator allocate, void* context)
{
    if (setjmp(errors.jump))
        return false;
    JPEGReadCheckedHeader(&decoder, bytes, length, budget);
    // Grey and YCbCr files only: libjpeg-turbo makes BGR of those itself.
    if (decoder.jpeg_color_space != JCS_GRAYSCALE && decoder.jpeg_color_space != JCS_YCbCr &&
        decoder.jpeg_color_space != JCS_RGB)
    {
        std::snprintf(errors.message, sizeof(errors.message), "a JPEG of colour space %d is not read",
                      int(decoder.jpeg_color_space));
        return false;
    }
    // Has to be set between reading the header and starting the decompressor, which fixes the
    // output format.
    decoder.out_color_space = layout == kImageFileBGRA ? JCS_EXT_BGRA : JCS_EXT_BGR;
    jpeg_start_decompress(&decoder);
    const int width = int(decoder.output_width);
    const int height = int(decoder.output_height);
    // The output size is known only after the start call. If a later row fails, the pixels are not
    // freed here; they remain the business of whoever owns context.
    uint8_t* pixels = allocate(context, width, height);
    if (pixels == nullptr)
    {
        std::snprintf(errors.message, sizeof(errors.message), "no memory for %d x %d pixels", width, height);
        return false;
    }
    while (decoder.output_scanline < decoder.output_height)
    {
        // The layout's value is its bytes per pixel: at width 100 in BGRA, row 2 starts at 2 x 100
        // x 4 = 800.
        JSAMPROW row = pixels + size_t(decoder.output_scanline) * size_t(width) * size_t(layout);
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    return true;
}

bool DecodePNGToBGR(PNGReadState& state, png_bytep* rows, int rowCapacity, ImageFilePixels layout,
                    ImageRowsAllocator allocate, void* context, uint8_t*& pixels, int& width, int& height)
{
    png_structp png = state.png;
    png_infop info = state.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    width = int(png_get_image_width(png, info));
    height = int(png_get_image_height(png, info));
    if (!PNGHeaderFits(state))
    {
        // PNGHeaderFits gives only yes or no, so the budget is tested again to choose the right
        // message.
        if (!ImageFitsBudget(uint64_t(width), uint64_t(height), state.budget))
            std::snprintf(state.message, sizeof(state.message), "A %dx%d picture is larger than this reader takes (%d)",
                          width, height, state.budget.longSide);
        else
            std::snprintf(state.message, sizeof(state.message), "Its image data cannot hold a %dx%d picture", width,
                          height);
        return false;
    }
    const int colorType = png_get_color_type(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0)
    {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    // The file's alpha is removed first, so the filler below gives every BGRA pixel 255.
    png_set_strip_alpha(png);
    png_set_bgr(png);
    if (layout == kImageFileBGRA)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Must come before png_read_update_info. It returns 7 for an interlaced file and 1 otherwise.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Checked before allocating: it ties the bytes libpng will write per row to the size the
    // allocator is asked for, and the height to the row table.
    if (png_get_rowbytes(png, info) != size_t(width) * size_t(layout) || height > rowCapacity)
        png_error(png, "unexpected row layout");
    pixels = allocate(context, width, height);
    if (pixels == nullptr)
        png_error(png, "no memory for the pixels");
    for (int y = 0; y < height; ++y)
        rows[y] = pixels + size_t(y) * size_t(width) * size_t(layout);
    // Every pass gets the same row pointers, because each pass of an interlaced file fills in
    // pixels the earlier ones left out.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, rows, nullptr, png_uint_32(height));
    // Reads on to IEND, so a damaged tail still makes the call false although the pixels have been
    // written.
    png_read_end(png, nullptr);
    return true;
}
} // namespace

bool DecodeImageFileBGR(const uint8_t* bytes, size_t length, const ImageBudget& budget,
                        ImageRowsAllocator allocate, void* context, std::string& why, ImageFilePixels layout)
{
    if (bytes != nullptr && length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
    {
        jpeg_decompress_struct decoder;
        JPEGErrorManager errors;
        JPEGInitCheckedErrors(decoder, errors, &JPEGQuietMessage);
        jpeg_create_decompress(&decoder);
        const bool decoded = DecodeJPEGToBGR(errors, decoder, bytes, length, budget, layout, allocate, context);
        // Reached after success and after an error jump alike, since the jump ends inside
        // DecodeJPEGToBGR.
        jpeg_destroy_decompress(&decoder);
        if (!decoded)
            why = errors.message;
        return decoded;
    }
    if (HasPNGSignature(bytes, length))
    {
        PNGReadState state;
        if (!PNGBeginRead(state, bytes, length, budget))
        {
            why = "libpng cannot read it";
            return false;
        }
        // The row table is sized by the budget, so that it is there before libpng may jump.
        std::vector<png_bytep> rows(size_t(budget.longSide));
        uint8_t* pixels = nullptr;
        int width = 0, height = 0;
        if (DecodePNGToBGR(state, rows.data(), int(rows.size()), layout, allocate, context, pixels, width, height))
            return true;
        why = state.message;
        return false;
    }
    why = "not a JPEG or PNG file";
    return false;
}

bool ReadImageFileBGR(const std::string& path, size_t maxBytes, const ImageBudget& budget,
                      ImageRowsAllocator allocate, void* context, std::string& why, ImageFilePixels layout)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        why = "it cannot be opened";
        return false;
    }
    std::vector<uint8_t> bytes;
    bool tooLong = false;
    if (std::fseek(file, 0, SEEK_END) == 0)
    {
        const long size = std::ftell(file);
        tooLong = size < 0 || uint64_t(size) > maxBytes;
        if (!tooLong)
        {
            bytes.resize(size_t(size));
            std::rewind(file);
            // Shrinks the buffer to what was really read. An empty file, or one that cannot be
            // sought, leaves it empty and is refused as neither JPEG nor PNG.
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        }
    }
    std::fclose(file);
    if (tooLong)
    {
        why = "the file is longer than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    return DecodeImageFileBGR(bytes.data(), bytes.size(), budget, allocate, context, why, layout);
}
