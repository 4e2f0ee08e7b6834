#pragma once
// libxml2, read quietly: set up once for the program, and the error handlers
// of the calling thread (libxml2 keeps them a thread each) silent, so that a
// broken document from outside never writes to standard error. Called before
// each parse, on the thread that parses.
void prepareQuietXml();
