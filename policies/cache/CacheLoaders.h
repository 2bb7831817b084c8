// Volume cache policy objects from the records of the volume policy file. New ones become children
// of `parent`. A damaged record is traced and skipped.
#pragma once

#include "framework/QzObject.h"
#include "platform/Xml.h"

namespace qz {

// For every record whose volume is present: at start-up, and again after a re-size. An object that
// exists is switched on by requests to it, so the policy lock must not be held. Those requests
// write the record back; the answer is false if that failed.
bool CreateTolmCacheObjects(const CQzObject& parent, const XmlDocument& document, bool needToRaiseAlert);

// On arrival, under the policy lock: for a volume without an object, and for one with. Neither throws.
void CreateCacheObjectsFromXML(const CQzObject& parent, const XmlDocument& document, const WideString& guid);
void UpdateDOMCachePolicy(const CQzObject& policy, const WideString& guid);

}  // namespace qz
