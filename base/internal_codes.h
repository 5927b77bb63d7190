// The driver's own diagnostic codes (above 1000), as a handle's errorCode holds
// them. Every layer names a code from here instead of writing its number.
#pragma once

inline constexpr int TLVX_ERR_NO_MEMORY = 1001;
inline constexpr int TLVX_ERR_NOT_SUPPORTED = 1003;
// A connection string that does not follow its grammar (the detail says where).
inline constexpr int TLVX_ERR_CONNECTION_STRING = 1039;
inline constexpr int TLVX_ERR_EXCEPTION = 1091;
