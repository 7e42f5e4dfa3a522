// The models-set loader's look over a whole document before it reads it:
// what the file holds where the loader does not read it (an element it does
// not know there, a second one of a kind where only the first counts, an
// attribute it ignores, an object type that makes nothing) and values it
// cannot use (too few numbers, a word for a number), each said through the
// report. Packed arrays, counts and names are checked where they are read.
#pragma once

class TiXmlDocument;
class XmlReport;

void CTRL_checkModelsSet(const TiXmlDocument& doc, XmlReport& report);
