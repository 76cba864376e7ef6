// The messages of the backend's answers that the page tells apart, each under its name, exactly
// as the backend writes them. The C++ build writes them into messages.js of the generated
// directory from the texts the operations answer with, so the page never spells one itself.
export * from '@generated/messages.js'
