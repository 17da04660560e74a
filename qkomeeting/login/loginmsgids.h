/*
 * Gives each page request a distinct integer, since the number is what tells one request from
 * another.
 */
#pragma once
// Page-change requests of the login pages, sent through QGlobalData::sigAppUIMsg
// (the start-up window turns them into page changes).

#include "appmsgids.h"

// The values are not in numeric order, so check the whole list and appmsgids.h before adding one.
constexpr int APP_MSG_SHOW_AUTHCODE_LOGIN = 65541;
constexpr int APP_MSG_BACK_STARTUP = 65542;
constexpr int APP_MSG_SHOW_REGISTER = 65543;
constexpr int APP_MSG_BACK_FROM_LOGIN = 65560;
// A different request from APP_MSG_BACK_STARTUP: 65538 here, 65542 there.
constexpr int APP_MSG_BACK_TO_STARTUP = 65538;
constexpr int APP_MSG_SHOW_FETCH_PASSWORD = 65547;
constexpr int APP_MSG_SHOW_FETCH_PASSWORD_FROM_LOGIN = 65548;
constexpr int APP_MSG_MINIMIZE = 65549;
constexpr int APP_MSG_APP_CLOSE = 65537;
constexpr int APP_MSG_SHOW_STARTUP = 65539;
constexpr int APP_MSG_SHOW_JOIN = 65545;
constexpr int APP_MSG_BACK_FROM_REGISTER = 65544;
constexpr int APP_MSG_SHOW_MAINUI = 65550;
constexpr int APP_MSG_SHOW_ENTERPRISE_LOGIN = 65553;
constexpr int APP_MSG_SHOW_ENTERPRISE_LOGIN_SMS = 65554;
constexpr int APP_MSG_BACK_FROM_ENTERPRISE = 65555;
constexpr int APP_MSG_BACK_TO_AUTHCODE_LOGIN = 65556;
