// The per-call views of the host's in-data and out-data records.
#include "ae/InData.h"
#include "ae/OutData.h"

#include "utils/Exceptions.h"

namespace ae {
namespace {

// Returns a non-null pointer unchanged and throws with the given text otherwise. This lets
// constructor initializer lists check a record before dereferencing it.
template <class T>
T* checked(T* record, const char* what)
{
    if (!record) {
        throw utils::NullReferenceException(what);
    }
    return record;
}

} // namespace

// The check is written into the first initializer, so a null record throws before any field of it
// is read. appl_id is copied by value, while the other fields are held as pointers into the
// record.
InData::InData(PF_InData* record)
    : globalData(&checked(record, "No in-data record.")->global_data), sequenceData(&record->sequence_data),
      record_(record), applId_(record->appl_id)
{}

const SPBasicSuite& InData::picaBasicP() const
{
    return *checked(record_->pica_basicP, "The in-data record holds no basic suite.");
}

OutData::OutData(PF_OutData* record)
    : globalData(&checked(record, "No out-data record.")->global_data), numParams(&record->num_params),
      outFlags(&record->out_flags), outFlags2(&record->out_flags2),
      returnMessage(reinterpret_cast<char*>(record->return_msg), sizeof record->return_msg),
      myVersion(&record->my_version), sequenceData(&record->sequence_data), record_(record)
{}

// Reads the current flags and writes them back ORed with the new bit, so flags already set stay
// set and adding a flag twice changes nothing.
void OutData::addOutFlag(OutFlags flag) const
{
    outFlags.setValue(outFlags.getValue() | value(flag));
}

} // namespace ae
