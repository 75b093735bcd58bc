#include "api/status_mapping.h"

#include <iterator>

FT_STATUS MirelUsb_StatusFromResult(Result result) {
  static const FT_STATUS statusOfResult[] = {
      FT_OK,                      // 0 success
      FT_INVALID_HANDLE,          // 1 not an object of the expected kind
      FT_INVALID_ARGS,            // 2 something missing
      FT_OTHER_ERROR,             // 3 no room in the destination
      FT_OTHER_ERROR,             // 4 no memory
      FT_OTHER_ERROR,             // 5 a copy failed
      FT_OTHER_ERROR,             // 6 a malformed device path
      FT_FAILED_TO_WRITE_DEVICE,  // 7 a short pipe write
      FT_IO_ERROR,                // 8 a pipe read without bytes
      FT_IO_ERROR,                // 9
      FT_INVALID_PARAMETER,       // 10 refused
      FT_IO_ERROR,                // 11 a driver request failed
      FT_OTHER_ERROR,             // 12
      FT_OTHER_ERROR,             // 13 device handling not set up
      FT_OTHER_ERROR,             // 14
  };
  return result < std::size(statusOfResult) ? statusOfResult[result] : FT_STATUS{FT_OK};
}
