#pragma once
// The style sheets of the shared widgets live in this static library's
// resources; call before the first use of ":/qss/Common/..." or ":/qss/dialog/...".
void InitCommonResources();
