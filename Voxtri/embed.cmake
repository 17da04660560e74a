# Writes the estimator weights as a C++ byte array: cmake -DIN=... -DOUT=... -P embed.cmake
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}
"// Generated from voxtri-estimator-model.bin; do not edit.\n"
"#include <cstddef>\n"
"namespace voxtri {\n"
"namespace {\n"
"const unsigned char kModel[${byteCount}] = {\n${bytes}\n};\n"
"}  // namespace\n"
"const unsigned char* estimatorModelData() { return kModel; }\n"
"size_t estimatorModelSize() { return sizeof(kModel); }\n"
"}  // namespace voxtri\n")
