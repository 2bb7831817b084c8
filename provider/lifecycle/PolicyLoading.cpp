// From the policy files to objects: all of them at start-up, and one volume's when it arrives.
#include "provider/lifecycle/PolicyLoading.h"

#include "policies/cache/CacheLoaders.h"
#include "policies/cache/QzPolicyManagerSystemPolicies.h"
#include "policies/capacity/CapacityLoaders.h"
#include "policies/reactions/QzPolicyManagerSmtpUser.h"
#include "provider/core/PolicyFile.h"

namespace qz {
namespace {

using enum TraceLevel;

// In the order in which the reading can fail: starting COM, creating the document, loading it, and
// an exception. The third text has a place for the path before the error number.
constexpr PolicyFileTexts kStartUpTexts{
    {Error, "QZOV::VAZURI:: CreateVolumePolicyObjectsFromPolicyFile-CoInitializeEx() failed.err(0x%x)"},
    {Error, "QZOV::VAZURI:: CreateVolumePolicyObjectsFromPolicyFile-PDoc.createInstance failed.err(0x%x)"},
    {Error, "QZOV::VAZURI:: CreateVolumePolicyObjectsFromPolicyFile:pDoc->load(%S) failed.err(0x%x)"},
    {Error, "QZOV::VAZURI:: Exception in CreateVolumePolicyObjectsFromPolicyFile"},
};

// The same four steps as above, worded apart so that a trace tells a failed arrival from a failed
// start-up.
constexpr PolicyFileTexts kArrivalTexts{
    {Error, "QZOV::VAZURI:CreateNewVolumePolicyObjectsFromXML:CoInitializeEx() failed, err(0x%x)"},
    {Error, "QZOV::VAZURI:CreateNewVolumePolicyObjectsFromXML: PDoc.createInstance failed. err(0x%x)"},
    {Error, "QZOV::VAZURI:CreateNewVolumePolicyObjectsFromXML: pDoc->load(%S) failed. err(0x%x)"},
    {Error, "QZOV::VAZURI:: Exception in CreateNewVolumePolicyObjectsFromXML"},
};

void CreateVolumePolicyObjectsFromPolicyFile(const CQzObject& systemPolicies) {
    const TraceScope scope("QZOV::VAZURI:: Enter CreateVolumePolicyObjectsFromPolicyFile",
                           "QZOV::VAZURI:: Leave CreateVolumePolicyObjectsFromPolicyFile");
    ReadPolicyFile(kVolumePolicyFile.Path(), kStartUpTexts, [&](const PolicyDocument& document) {
        // A file that did not load makes no volume policies here, and the start-up goes on without
        // them.
        if (document.loaded) {
            // Cache and capacity objects are guarded one by one, so that a failure in the first
            // kind does not cost the volumes the second.
            TryOrTrace("QZOV::VAZURI:: Exception in CreateTolmCacheObjects",
                       [&] { CreateTolmCacheObjects(systemPolicies, document.xml, true); });
            TryOrTrace("QZOV::VAZURI:: Exception in CreateTolmCapmonObjects",
                       [&] { CreateTolmCapmonObjects(systemPolicies, document.xml); });
        }
    });
}

}  // namespace

// Called by CQzPolicyManager::CreatePolicyObjects while it holds requests back, so no console sees
// the object between these steps.
void CQzPolicyManagerSystemPolicies::Init() {
    const TraceScope scope("QZOV::VAZURI:SP: Enter SystemPolicies Init.\n",
                           "QZOV::VAZURI: Leaving SystemPolicies Init.\n");
    m_policyFilePath = kSystemPolicyFile.Path();
    // Not guarded here: an exception leaves Init before the SMTP and volume objects are made, and
    // is traced by the caller.
    RefreshSystemPolicyAttributes();
    // Guarded by itself, so that trouble with the mail settings does not keep the volume policies
    // from being loaded.
    TryOrTrace("QZOV::VAZURI:: Exception found in CreateTolmSMTPObjects", CreateTolmSMTPObjects);
    CreateVolumePolicyObjectsFromPolicyFile(*this);
}

// Called on a volume's arrival when no policy object was found for it. The GUID picks its records
// from the file, where the start-up takes those of all volumes.
void CreateNewVolumePolicyObjectsFromXML(const CQzObject& systemPolicies, const WideString& guid) {
    const TraceScope scope("QZOV::VAZURI:: Enter CreateNewVolumePolicyObjectsFromXML",
                           "QZOV::VAZURI:: Leave CreateNewVolumePolicyObjectsFromXML");
    // Also on a file that did not load: its empty document holds no record, so nothing is made.
    ReadPolicyFile(kVolumePolicyFile.Path(), kArrivalTexts, [&](const PolicyDocument& document) {
        // Guarded apart from the capacity objects, as at start-up.
        TryOrTrace("QZOV::VAZURI:: Exception in CreateCacheObjectsFromXML",
                   [&] { CreateCacheObjectsFromXML(systemPolicies, document.xml, guid); });
        TryOrTrace("QZOV::VAZURI:: Exception in CreateCapmonObjectsFromXML",
                   [&] { CreateCapmonObjectsFromXML(systemPolicies, document.xml, guid); });
    });
}

}  // namespace qz
