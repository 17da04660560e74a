#include "komeetingdll/contactinfo.h"

ContactInfo::ContactInfo() = default;
ContactInfo::~ContactInfo() = default;
