/*
 * Reads the job's option string and the printer's PPD into one checked FilterOptions. OptionSource
 * owns both inputs and settles which of them wins, while ReadFilterOptions asks it for one setting
 * after another and maps the words to enums and flags. An unknown word or a missing path throws,
 * so the caller gets either a complete set of choices or none. The strings are copied out, so
 * nothing in the result points into the CUPS data.
 */
#include "filter_options.h"

// The PPD interface is marked deprecated in favour of IPP Everywhere; a raster driver still
// reads its PPD through it, as CUPS's own drivers do.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/ppd.h>

#include <memory>
#include <stdexcept>

namespace veldrina::cups {

namespace {

struct PpdCloser {
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};
using PpdPtr = std::unique_ptr<ppd_file_t, PpdCloser>;

class OptionSource {
  public:
    OptionSource(const char* jobOptions, const char* ppdPath) {
        // A null option string is read as an empty one. CUPS allocates the array behind options_,
        // which this object must free.
        count_ = cupsParseOptions(jobOptions != nullptr ? jobOptions : "", 0, &options_);
        if (ppdPath != nullptr && *ppdPath != '\0') {
            ppd_.reset(ppdOpenFile(ppdPath));
            if (!ppd_) {
                int line = 0;
                const ppd_status_t status = ppdLastError(&line);
                // A destructor does not run for an object whose constructor throws, so the parsed
                // options are freed by hand here.
                cupsFreeOptions(count_, options_);
                throw std::runtime_error(std::string("cannot read the PPD ") + ppdPath + ": " +
                                         ppdErrorString(status) + " on line " +
                                         std::to_string(line));
            }
        }
    }
    ~OptionSource() { cupsFreeOptions(count_, options_); }
    // A copy would hold the same options_ pointer and free it a second time.
    OptionSource(const OptionSource&) = delete;
    OptionSource& operator=(const OptionSource&) = delete;

    // The job's value, else the PPD's default choice, else `fallback`.
    std::string Choice(const char* name, const char* fallback) const {
        if (const char* value = cupsGetOption(name, count_, options_))
            return value;
        // An option found in the PPD ends the search even if its default choice is empty; the
        // fallback serves only when neither the job nor the PPD has the option.
        if (ppd_) {
            if (ppd_option_t* option = ppdFindOption(ppd_.get(), name))
                return option->defchoice;
        }
        return fallback;
    }

    // The job's value, else the PPD attribute's, else empty.
    std::string Path(const char* name) const {
        // A job value wins even when it is empty, so it also hides a path given in the PPD.
        if (const char* value = cupsGetOption(name, count_, options_))
            return value;
        if (ppd_) {
            if (ppd_attr_t* attr = ppdFindAttr(ppd_.get(), name, nullptr);
                attr != nullptr && attr->value != nullptr)
                return attr->value;
        }
        return "";
    }

  private:
    int count_ = 0;
    cups_option_t* options_ = nullptr;
    PpdPtr ppd_;
};

// Being noreturn, it closes an if chain: no code after the call has to deal with the bad value.
[[noreturn]] void Unknown(const char* name, const std::string& value, const char* known) {
    throw std::runtime_error(std::string(name) + " '" + value + "' is not one of " + known);
}

// Treats an empty path as missing, whichever source it came from. The choice argument serves only
// the message, telling the user which setting made the path necessary.
std::string NeedPath(const OptionSource& source, const char* name, const char* choice) {
    std::string path = source.Path(name);
    if (path.empty()) {
        throw std::runtime_error(std::string(choice) +
                                 " needs a path in the job option or PPD "
                                 "attribute " +
                                 name);
    }
    return path;
}

// Matching is case-sensitive. A word such as TRUE is in neither this list nor the one in IsFalse,
// so ReadFilterOptions rejects it instead of taking it for false.
bool IsTrue(const std::string& v) {
    return v == "True" || v == "true" || v == "yes" || v == "on" || v == "1";
}
bool IsFalse(const std::string& v) {
    return v == "False" || v == "false" || v == "no" || v == "off" || v == "0";
}

}  // namespace

FilterOptions ReadFilterOptions(const char* jobOptions, const char* ppdPath) {
    const OptionSource source(jobOptions, ppdPath);
    FilterOptions options;

    const std::string transform = source.Choice("VeldrinaTransform", "Builtin");
    // Only the path that belongs to the chosen kind is read. With Builtin, a VeldrinaProfile set
    // in the PPD is ignored and both path fields stay empty.
    if (transform == "Builtin") {
        options.transform = TransformKind::kBuiltin;
    } else if (transform == "Profile") {
        options.transform = TransformKind::kProfile;
        options.profile = NeedPath(source, "VeldrinaProfile", "VeldrinaTransform=Profile");
    } else if (transform == "File") {
        options.transform = TransformKind::kFile;
        options.transformFile = NeedPath(source, "VeldrinaTransformFile", "VeldrinaTransform=File");
    } else {
        Unknown("VeldrinaTransform", transform, "Builtin, Profile, File");
    }

    // The empty fallback means that nobody chose. The optional then stays unset, which is
    // different from asking for A.
    const std::string engine = source.Choice("VeldrinaEngine", "");
    if (engine == "A") {
        options.engine = tools::Engine::kA;
    } else if (engine == "B") {
        options.engine = tools::Engine::kB;
    } else if (!engine.empty()) {
        Unknown("VeldrinaEngine", engine, "A, B");
    }

    const std::string screen = source.Choice("VeldrinaScreen", "bluenoise");
    // The word Manifest itself is not stored: the path takes its place in options.screen, while
    // the built-in names pass through unchanged.
    if (screen == "Manifest") {
        options.screen = NeedPath(source, "VeldrinaScreenManifest", "VeldrinaScreen=Manifest");
    } else if (screen == "bluenoise" || screen == "bayer" || screen == "bayer8" ||
               screen == "cluster") {
        options.screen = screen;
    } else {
        Unknown("VeldrinaScreen", screen, "bluenoise, bayer, bayer8, cluster, Manifest");
    }

    const std::string black = source.Choice("VeldrinaBlackOnly", "False");
    if (IsTrue(black)) {
        // A false word needs no branch of its own, since blackOnly starts as false.
        options.blackOnly = true;
    } else if (!IsFalse(black)) {
        Unknown("VeldrinaBlackOnly", black, "True, False");
    }
    return options;
}

}  // namespace veldrina::cups
