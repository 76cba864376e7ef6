// The names a browser type comes from and each type's family of options, exactly as the backend
// has them (src/browser/browser_type.cpp). The C++ build writes them into browserNames.js of the
// generated directory, so the page tells a path and a type apart as a start does.
export * from '@generated/browserNames.js'
