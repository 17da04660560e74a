#pragma once
// The data cache's diagnosis text: the sorted action lists it logs before a
// merge, and the page records it appends to a "_data.txt" file.

#include <Common/xdata/records.h>

#include <string>

// One Info line with every action of the list.
void PrintList(const wchar_t* tag, const IntermediateActionList& actions);
std::wstring DumpActionText(const IntermediateActionBase& action);
std::wstring DumpObjectText(const IntermediateObjectBase& object);
// The text of a UTF-8 record field.
std::wstring MultiByteToWideText(std::wstring& out, const char* text);
// Appends text to file as UTF-16LE without a byte-order mark, making its
// folders; false when the file cannot be written.
bool AppendUtf16LeText(const std::wstring& file, const std::wstring& text);
// "########## <local date and time with ms> #########\n", the first line of a dump block.
std::wstring DumpHeaderLine();
