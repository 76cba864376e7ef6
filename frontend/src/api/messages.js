// The messages of the backend's answers that the page tells apart or shows, each under its name,
// exactly as the backend writes them (an instance's state words among them, as the command line's
// tables name them); and the texts the page makes of its own values as the backend makes them
// (the newer-profile question, the occupied state with its pid, where a shared instance is held),
// each a function of those values. The C++ build writes them into messages.js of the generated
// directory from the backend's own texts (src/service/answers.h), so the page never spells one
// itself.
export * from '@generated/messages.js'
