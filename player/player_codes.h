#pragma once
// The player engine's event and last-error codes.

constexpr int PLAYER_EVENT_DECODE_ERROR = 0;  // a frame failed to decode; resynchronisation follows
constexpr int PLAYER_EVENT_STOPPED = 1;       // a stop request has been carried out
constexpr int PLAYER_EVENT_POSITION = 2;      // value: whole seconds played
constexpr int PLAYER_EVENT_ENDED = 4;         // the track ended by itself; the output has drained

constexpr int PLAYER_ERR_OPEN = 1;
constexpr int PLAYER_ERR_NOT_OPEN = 2;
constexpr int PLAYER_ERR_READ = 3;
constexpr int PLAYER_ERR_NO_SYNC = 10;
constexpr int PLAYER_ERR_BAD_STREAM = 11;
constexpr int PLAYER_ERR_NOT_PLAYING = 12;
constexpr int PLAYER_ERR_BUSY = 13;
constexpr int PLAYER_ERR_START_TIMEOUT = 16;
constexpr int PLAYER_ERR_STOP_TIMEOUT = 17;
constexpr int PLAYER_ERR_INVALID = 18;
constexpr int PLAYER_ERR_FORMAT = 24;
constexpr int PLAYER_ERR_OUTPUT = 25;
constexpr int PLAYER_ERR_DECODER = 26;
constexpr int PLAYER_ERR_THREAD = 27;
