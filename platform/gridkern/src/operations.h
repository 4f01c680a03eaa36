// The operations behind the ordinals (types and meanings in gridkern.h).
#ifndef GRIDKERN_OPERATIONS_H
#define GRIDKERN_OPERATIONS_H

#include <cstdint>

namespace gridkern {

int16_t ContextOf(void* instance);                                            // 12
int16_t NewFile(int16_t context);                                             // 10
int16_t LoadFile(const char* path, int16_t file, int32_t, int32_t, int32_t);  // 8
int16_t CountElements(int16_t file, int32_t* fieldCount, int32_t* count);     // 176
int16_t ElementAttributes(int16_t file, int32_t index, int32_t* r, int32_t* t); // 117
double ReadField(int32_t t, int32_t r, const char* field, int32_t, int32_t);  // 208
int16_t ReleaseFile(int16_t file);                                            // 4
int16_t WritePolyline(int16_t target, const double* xy, int32_t count, const void* linePara,
                      int32_t mode);                                          // 1552
int16_t WriteLabel(int16_t target, const double* anchor, const char* text, int16_t style,
                   const void* notePara, int32_t mode);                       // 1559

} // namespace gridkern

#endif
