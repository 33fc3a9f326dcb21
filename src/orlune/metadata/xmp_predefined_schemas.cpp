// The XMP 2004 schemas that PDF/A accepts without an extension schema, with
// the value type of every property, and the structure types those value
// types use.
//
// Two tables: the base table holds what ISO 19005-1 accepts; PDF/A-2 and
// PDF/A-3 documents also accept the properties of the second table, which is
// searched first so that its entries take precedence over the base table
// (photoshop:SupplementalCategories is a bag of text there, and
// exif:GPSMeasureMode text).
#include <array>
#include <iterator>

#include "orlune/metadata/xmp_schemas.h"

namespace orlune {

namespace {

// One row of a lookup table. It identifies a property by namespace name plus local name and maps
// it to the text key of its value type. All three members view string literals, so the tables need
// no allocation; only a returned type is copied into a std::string.
struct PredefinedProperty {
    // Compared by exact string equality with the namespace name the caller passes; nothing is
    // normalised here.
    std::string_view namespace_name;
    // Matched case-sensitively and only together with the namespace. For example, "Contrast" under
    // the exif namespace and "Contrast" under crs are separate rows with their own types.
    std::string_view name;
    // The value type key. It is either a plain key such as "rational" or "agentname", or a key
    // prefixed by a container word, as in "seq integer", "bag propername" or "alt thumbnail".
    // "lang alt" is written as one key. predefined_xmp2004_type returns this string unchanged.
    std::string_view type;
};

// Every packet is searched against this table, and it is the only table searched when pdfa_2_or_3
// is false. Rows are grouped by namespace and lookup is a linear scan that stops at the first
// match. A namespace counts as predefined as long as at least one of its properties appears in a
// searched table.
constexpr PredefinedProperty kBaseTable[] = {
    {xmp_ns::EXIF, "ApertureValue", "rational"},
    {xmp_ns::EXIF, "BrightnessValue", "rational"},
    {xmp_ns::EXIF, "CFAPattern", "cfapattern"},
    {xmp_ns::EXIF, "ColorSpace", "integer"},
    {xmp_ns::EXIF, "ComponentsConfiguration", "seq integer"},
    {xmp_ns::EXIF, "CompressedBitsPerPixel", "rational"},
    {xmp_ns::EXIF, "Contrast", "integer"},
    {xmp_ns::EXIF, "CustomRendered", "integer"},
    {xmp_ns::EXIF, "DateTimeDigitized", "date"},
    {xmp_ns::EXIF, "DateTimeOriginal", "date"},
    {xmp_ns::EXIF, "DeviceSettingDescription", "devicesettings"},
    {xmp_ns::EXIF, "DigitalZoomRatio", "rational"},
    {xmp_ns::EXIF, "ExifVersion", "text"},
    {xmp_ns::EXIF, "ExposureBiasValue", "rational"},
    {xmp_ns::EXIF, "ExposureIndex", "rational"},
    {xmp_ns::EXIF, "ExposureMode", "integer"},
    {xmp_ns::EXIF, "ExposureProgram", "integer"},
    {xmp_ns::EXIF, "ExposureTime", "rational"},
    {xmp_ns::EXIF, "FNumber", "rational"},
    {xmp_ns::EXIF, "FileSource", "integer"},
    {xmp_ns::EXIF, "Flash", "flash"},
    {xmp_ns::EXIF, "FlashEnergy", "rational"},
    {xmp_ns::EXIF, "FlashpixVersion", "text"},
    {xmp_ns::EXIF, "FocalLength", "rational"},
    {xmp_ns::EXIF, "FocalLengthIn35mmFilm", "integer"},
    {xmp_ns::EXIF, "FocalPlaneResolutionUnit", "integer"},
    {xmp_ns::EXIF, "FocalPlaneXResolution", "rational"},
    {xmp_ns::EXIF, "FocalPlaneYResolution", "rational"},
    {xmp_ns::EXIF, "GPSAltitude", "rational"},
    {xmp_ns::EXIF, "GPSAltitudeRef", "integer"},
    {xmp_ns::EXIF, "GPSAreaInformation", "text"},
    {xmp_ns::EXIF, "GPSDOP", "rational"},
    {xmp_ns::EXIF, "GPSDestBearing", "rational"},
    {xmp_ns::EXIF, "GPSDestBearingRef", "text"},
    {xmp_ns::EXIF, "GPSDestDistance", "rational"},
    {xmp_ns::EXIF, "GPSDestDistanceRef", "text"},
    {xmp_ns::EXIF, "GPSDestLatitude", "gpscoordinate"},
    {xmp_ns::EXIF, "GPSDestLongitude", "gpscoordinate"},
    {xmp_ns::EXIF, "GPSDifferential", "integer"},
    {xmp_ns::EXIF, "GPSImgDirection", "rational"},
    {xmp_ns::EXIF, "GPSImgDirectionRef", "text"},
    {xmp_ns::EXIF, "GPSLatitude", "gpscoordinate"},
    {xmp_ns::EXIF, "GPSLongitude", "gpscoordinate"},
    {xmp_ns::EXIF, "GPSMapDatum", "text"},
    {xmp_ns::EXIF, "GPSMeasureMode", "integer"},
    {xmp_ns::EXIF, "GPSProcessingMethod", "text"},
    {xmp_ns::EXIF, "GPSSatellites", "text"},
    {xmp_ns::EXIF, "GPSSpeed", "rational"},
    {xmp_ns::EXIF, "GPSSpeedRef", "text"},
    {xmp_ns::EXIF, "GPSStatus", "text"},
    {xmp_ns::EXIF, "GPSTimeStamp", "date"},
    {xmp_ns::EXIF, "GPSTrack", "rational"},
    {xmp_ns::EXIF, "GPSTrackRef", "text"},
    {xmp_ns::EXIF, "GPSVersionID", "text"},
    {xmp_ns::EXIF, "GainControl", "integer"},
    {xmp_ns::EXIF, "ISOSpeedRatings", "seq integer"},
    {xmp_ns::EXIF, "ImageUniqueID", "text"},
    {xmp_ns::EXIF, "LightSource", "integer"},
    {xmp_ns::EXIF, "MakerNote", "text"},
    {xmp_ns::EXIF, "MaxApertureValue", "rational"},
    {xmp_ns::EXIF, "MeteringMode", "integer"},
    {xmp_ns::EXIF, "OECF", "oecf/sfr"},
    {xmp_ns::EXIF, "PixelXDimension", "integer"},
    {xmp_ns::EXIF, "PixelYDimension", "integer"},
    {xmp_ns::EXIF, "RelatedSoundFile", "text"},
    {xmp_ns::EXIF, "Saturation", "integer"},
    {xmp_ns::EXIF, "SceneCaptureType", "integer"},
    {xmp_ns::EXIF, "SceneType", "integer"},
    {xmp_ns::EXIF, "SensingMethod", "integer"},
    {xmp_ns::EXIF, "Sharpness", "integer"},
    {xmp_ns::EXIF, "ShutterSpeedValue", "rational"},
    {xmp_ns::EXIF, "SpatialFrequencyResponse", "oecf/sfr"},
    {xmp_ns::EXIF, "SpectralSensitivity", "text"},
    {xmp_ns::EXIF, "SubjectArea", "seq integer"},
    {xmp_ns::EXIF, "SubjectDistance", "rational"},
    {xmp_ns::EXIF, "SubjectDistanceRange", "integer"},
    {xmp_ns::EXIF, "SubjectLocation", "seq integer"},
    {xmp_ns::EXIF, "UserComment", "lang alt"},
    {xmp_ns::EXIF, "WhiteBalance", "integer"},
    {xmp_ns::PDF, "Keywords", "text"},
    {xmp_ns::PDF, "PDFVersion", "text"},
    {xmp_ns::PDF, "Producer", "agentname"},
    {xmp_ns::PHOTOSHOP, "AuthorsPosition", "text"},
    {xmp_ns::PHOTOSHOP, "CaptionWriter", "propername"},
    {xmp_ns::PHOTOSHOP, "Category", "text"},
    {xmp_ns::PHOTOSHOP, "City", "text"},
    {xmp_ns::PHOTOSHOP, "Country", "text"},
    {xmp_ns::PHOTOSHOP, "Credit", "text"},
    {xmp_ns::PHOTOSHOP, "DateCreated", "date"},
    {xmp_ns::PHOTOSHOP, "Headline", "text"},
    {xmp_ns::PHOTOSHOP, "Instructions", "text"},
    {xmp_ns::PHOTOSHOP, "Source", "text"},
    {xmp_ns::PHOTOSHOP, "State", "text"},
    {xmp_ns::PHOTOSHOP, "SupplementalCategories", "text"},
    {xmp_ns::PHOTOSHOP, "TransmissionReference", "text"},
    {xmp_ns::PHOTOSHOP, "Urgency", "integer"},
    {xmp_ns::TIFF, "Artist", "propername"},
    {xmp_ns::TIFF, "BitsPerSample", "seq integer"},
    {xmp_ns::TIFF, "Compression", "integer"},
    {xmp_ns::TIFF, "Copyright", "lang alt"},
    {xmp_ns::TIFF, "DateTime", "date"},
    {xmp_ns::TIFF, "ImageDescription", "lang alt"},
    {xmp_ns::TIFF, "ImageLength", "integer"},
    {xmp_ns::TIFF, "ImageWidth", "integer"},
    {xmp_ns::TIFF, "Make", "propername"},
    {xmp_ns::TIFF, "Model", "propername"},
    {xmp_ns::TIFF, "Orientation", "integer"},
    {xmp_ns::TIFF, "PhotometricInterpretation", "integer"},
    {xmp_ns::TIFF, "PlanarConfiguration", "integer"},
    {xmp_ns::TIFF, "PrimaryChromaticities", "seq rational"},
    {xmp_ns::TIFF, "ReferenceBlackWhite", "seq rational"},
    {xmp_ns::TIFF, "ResolutionUnit", "integer"},
    {xmp_ns::TIFF, "SamplesPerPixel", "integer"},
    {xmp_ns::TIFF, "Software", "agentname"},
    {xmp_ns::TIFF, "TransferFunction", "seq integer"},
    {xmp_ns::TIFF, "WhitePoint", "seq rational"},
    {xmp_ns::TIFF, "XResolution", "rational"},
    {xmp_ns::TIFF, "YCbCrCoefficients", "seq rational"},
    {xmp_ns::TIFF, "YCbCrPositioning", "integer"},
    {xmp_ns::TIFF, "YCbCrSubSampling", "seq integer"},
    {xmp_ns::TIFF, "YResolution", "rational"},
    {xmp_ns::XMP_BJ, "JobRef", "bag job"},
    {xmp_ns::XMP_MM, "DerivedFrom", "resourceref"},
    {xmp_ns::XMP_MM, "DocumentID", "uri"},
    {xmp_ns::XMP_MM, "History", "seq resourceevent"},
    {xmp_ns::XMP_MM, "InstanceID", "uri"},
    {xmp_ns::XMP_MM, "LastURL", "url"},
    {xmp_ns::XMP_MM, "ManageTo", "uri"},
    {xmp_ns::XMP_MM, "ManageUI", "uri"},
    {xmp_ns::XMP_MM, "ManagedFrom", "resourceref"},
    {xmp_ns::XMP_MM, "Manager", "agentname"},
    {xmp_ns::XMP_MM, "ManagerVariant", "text"},
    {xmp_ns::XMP_MM, "RenditionClass", "renditionclass"},
    {xmp_ns::XMP_MM, "RenditionOf", "resourceref"},
    {xmp_ns::XMP_MM, "RenditionParams", "text"},
    {xmp_ns::XMP_MM, "SaveID", "integer"},
    {xmp_ns::XMP_MM, "VersionID", "text"},
    {xmp_ns::XMP_MM, "Versions", "seq version"},
    {xmp_ns::XMP_RIGHTS, "Certificate", "url"},
    {xmp_ns::XMP_RIGHTS, "Marked", "boolean"},
    {xmp_ns::XMP_RIGHTS, "Owner", "bag propername"},
    {xmp_ns::XMP_RIGHTS, "UsageTerms", "lang alt"},
    {xmp_ns::XMP_RIGHTS, "WebStatement", "url"},
    {xmp_ns::XMP_TPG, "MaxPageSize", "dimensions"},
    {xmp_ns::XMP_TPG, "NPages", "integer"},
    {xmp_ns::XMP, "Advisory", "bag text"},
    {xmp_ns::XMP, "BaseURL", "url"},
    {xmp_ns::XMP, "CreateDate", "date"},
    {xmp_ns::XMP, "CreatorTool", "agentname"},
    {xmp_ns::XMP, "Identifier", "bag text"},
    {xmp_ns::XMP, "MetadataDate", "date"},
    {xmp_ns::XMP, "ModifyDate", "date"},
    {xmp_ns::XMP, "Nickname", "text"},
    {xmp_ns::XMP, "Thumbnails", "alt thumbnail"},
    {xmp_ns::DC, "contributor", "bag propername"},
    {xmp_ns::DC, "coverage", "text"},
    {xmp_ns::DC, "creator", "seq propername"},
    {xmp_ns::DC, "date", "seq date"},
    {xmp_ns::DC, "description", "lang alt"},
    {xmp_ns::DC, "format", "mimetype"},
    {xmp_ns::DC, "identifier", "text"},
    {xmp_ns::DC, "language", "bag locale"},
    {xmp_ns::DC, "publisher", "bag propername"},
    {xmp_ns::DC, "relation", "bag text"},
    {xmp_ns::DC, "rights", "lang alt"},
    {xmp_ns::DC, "source", "text"},
    {xmp_ns::DC, "subject", "bag text"},
    {xmp_ns::DC, "title", "lang alt"},
    {xmp_ns::DC, "type", "bag text"},
    {xmp_ns::PDFAID, "amd", "text"},
    {xmp_ns::PDFAID, "conformance", "text"},
    {xmp_ns::PDFAID, "part", "integer"},
};
// Pins the row count. Adding or dropping a row without updating the number then fails at compile
// time instead of quietly changing which properties are accepted.
static_assert(std::size(kBaseTable) == 172);

// Searched before kBaseTable when pdfa_2_or_3 is true, and never otherwise. Every XMP_DM, CRS and
// AUX property lives only here, so those namespaces are not predefined at all when pdfa_2_or_3 is
// false. The last four rows repeat base-table properties. SupplementalCategories and
// GPSMeasureMode change type through first-match order. ExifVersion and FlashpixVersion carry
// "text" in both tables, so their result is the same in either mode.
constexpr PredefinedProperty kPdfA2Table[] = {
    {xmp_ns::PDFAID, "corr", "text"},
    {xmp_ns::XMP, "Label", "text"},
    {xmp_ns::XMP, "Rating", "real"},
    {xmp_ns::XMP_TPG, "Fonts", "bag font"},
    {xmp_ns::XMP_TPG, "Colorants", "seq colorant"},
    {xmp_ns::XMP_TPG, "PlateNames", "seq text"},
    {xmp_ns::XMP_DM, "projectRef", "projectlink"},
    {xmp_ns::XMP_DM, "videoFrameRate", "text"},
    {xmp_ns::XMP_DM, "videoFrameSize", "dimensions"},
    {xmp_ns::XMP_DM, "videoPixelAspectRatio", "rational"},
    {xmp_ns::XMP_DM, "videoAlphaUnityIsTransparent", "boolean"},
    {xmp_ns::XMP_DM, "videoAlphaPremultipleColor", "colorant"},
    {xmp_ns::XMP_DM, "videoCompressor", "text"},
    {xmp_ns::XMP_DM, "audioSampleRate", "integer"},
    {xmp_ns::XMP_DM, "audioCompressor", "text"},
    {xmp_ns::XMP_DM, "speakerPlacement", "text"},
    {xmp_ns::XMP_DM, "fileDataRate", "rational"},
    {xmp_ns::XMP_DM, "tapeName", "text"},
    {xmp_ns::XMP_DM, "altTapeName", "text"},
    {xmp_ns::XMP_DM, "startTimecode", "timecode"},
    {xmp_ns::XMP_DM, "altTimecode", "timecode"},
    {xmp_ns::XMP_DM, "duration", "time"},
    {xmp_ns::XMP_DM, "scene", "text"},
    {xmp_ns::XMP_DM, "shotName", "text"},
    {xmp_ns::XMP_DM, "shotDate", "date"},
    {xmp_ns::XMP_DM, "shotLocation", "text"},
    {xmp_ns::XMP_DM, "logComment", "text"},
    {xmp_ns::XMP_DM, "markers", "seq marker"},
    {xmp_ns::XMP_DM, "contributedMedia", "bag media"},
    {xmp_ns::XMP_DM, "absPeakAudioFilePath", "uri"},
    {xmp_ns::XMP_DM, "relativePeakAudioFilePath", "uri"},
    {xmp_ns::XMP_DM, "videoModDate", "date"},
    {xmp_ns::XMP_DM, "audioModDate", "date"},
    {xmp_ns::XMP_DM, "metadataModDate", "date"},
    {xmp_ns::XMP_DM, "artist", "text"},
    {xmp_ns::XMP_DM, "album", "text"},
    {xmp_ns::XMP_DM, "trackNumber", "integer"},
    {xmp_ns::XMP_DM, "genre", "text"},
    {xmp_ns::XMP_DM, "copyright", "text"},
    {xmp_ns::XMP_DM, "releaseDate", "date"},
    {xmp_ns::XMP_DM, "composer", "text"},
    {xmp_ns::XMP_DM, "engineer", "text"},
    {xmp_ns::XMP_DM, "tempo", "real"},
    {xmp_ns::XMP_DM, "instrument", "text"},
    {xmp_ns::XMP_DM, "introTime", "time"},
    {xmp_ns::XMP_DM, "outCue", "time"},
    {xmp_ns::XMP_DM, "relativeTimestamp", "time"},
    {xmp_ns::XMP_DM, "loop", "boolean"},
    {xmp_ns::XMP_DM, "numberOfBeats", "real"},
    {xmp_ns::XMP_DM, "timeScaleParams", "timescalestretch"},
    {xmp_ns::XMP_DM, "resampleParams", "resamplestretch"},
    {xmp_ns::XMP_DM, "beatSpliceParams", "beatsplicestretch"},
    {xmp_ns::XMP_DM, "videoPixelDepth", "text"},
    {xmp_ns::XMP_DM, "videoColorSpace", "text"},
    {xmp_ns::XMP_DM, "videoAlphaMode", "text"},
    {xmp_ns::XMP_DM, "videoFieldOrder", "text"},
    {xmp_ns::XMP_DM, "pullDown", "text"},
    {xmp_ns::XMP_DM, "audioSampleType", "text"},
    {xmp_ns::XMP_DM, "audioChannelType", "text"},
    {xmp_ns::XMP_DM, "key", "text"},
    {xmp_ns::XMP_DM, "stretchMode", "text"},
    {xmp_ns::XMP_DM, "timeSignature", "text"},
    {xmp_ns::XMP_DM, "scaleType", "text"},
    {xmp_ns::CRS, "AutoBrightness", "boolean"},
    {xmp_ns::CRS, "AutoContrast", "boolean"},
    {xmp_ns::CRS, "AutoExposure", "boolean"},
    {xmp_ns::CRS, "AutoShadows", "boolean"},
    {xmp_ns::CRS, "BlueHue", "integer"},
    {xmp_ns::CRS, "BlueSaturation", "integer"},
    {xmp_ns::CRS, "Brightness", "integer"},
    {xmp_ns::CRS, "CameraProfile", "text"},
    {xmp_ns::CRS, "ChromaticAberrationB", "integer"},
    {xmp_ns::CRS, "ChromaticAberrationR", "integer"},
    {xmp_ns::CRS, "ColorNoiseReduction", "integer"},
    {xmp_ns::CRS, "Contrast", "integer"},
    {xmp_ns::CRS, "CropTop", "real"},
    {xmp_ns::CRS, "CropLeft", "real"},
    {xmp_ns::CRS, "CropBottom", "real"},
    {xmp_ns::CRS, "CropRight", "real"},
    {xmp_ns::CRS, "CropAngle", "real"},
    {xmp_ns::CRS, "CropWidth", "real"},
    {xmp_ns::CRS, "CropHeight", "real"},
    {xmp_ns::CRS, "CropUnits", "integer"},
    {xmp_ns::CRS, "Exposure", "real"},
    {xmp_ns::CRS, "GreenHue", "integer"},
    {xmp_ns::CRS, "GreenSaturation", "integer"},
    {xmp_ns::CRS, "HasCrop", "boolean"},
    {xmp_ns::CRS, "HasSettings", "boolean"},
    {xmp_ns::CRS, "LuminanceSmoothing", "integer"},
    {xmp_ns::CRS, "RawFileName", "text"},
    {xmp_ns::CRS, "RedHue", "integer"},
    {xmp_ns::CRS, "RedSaturation", "integer"},
    {xmp_ns::CRS, "Saturation", "integer"},
    {xmp_ns::CRS, "Shadows", "integer"},
    {xmp_ns::CRS, "ShadowTint", "integer"},
    {xmp_ns::CRS, "Sharpness", "integer"},
    {xmp_ns::CRS, "Temperature", "integer"},
    {xmp_ns::CRS, "Tint", "integer"},
    {xmp_ns::CRS, "ToneCurveName", "text"},
    {xmp_ns::CRS, "Version", "text"},
    {xmp_ns::CRS, "VignetteAmount", "integer"},
    {xmp_ns::CRS, "VignetteMidpoint", "integer"},
    {xmp_ns::CRS, "WhiteBalance", "text"},
    {xmp_ns::CRS, "ToneCurve", "seq text"},
    {xmp_ns::AUX, "Lens", "text"},
    {xmp_ns::AUX, "SerialNumber", "text"},
    {xmp_ns::PHOTOSHOP, "SupplementalCategories", "bag text"},
    {xmp_ns::EXIF, "ExifVersion", "text"},
    {xmp_ns::EXIF, "FlashpixVersion", "text"},
    {xmp_ns::EXIF, "GPSMeasureMode", "text"},
};
// The same compile-time count guard as for kBaseTable. Together with its 172 rows, a lookup in
// PDF/A-2/3 mode scans at most 282 rows before it returns nothing.
static_assert(std::size(kPdfA2Table) == 110);

// The field lists of the structure value types, one array per entry of kStructureTypes. Each field
// pairs a field name with a type key from the same vocabulary as the property tables, so a field
// may itself name another structure type.
constexpr XmpStructureField kJobFields[] = {{"name", "text"}, {"url", "url"}, {"id", "text"}};
// Fields of "font", the item type of xmpTPG Fonts ("bag font"). childFontFiles is the only field
// here that holds an array ("seq text").
constexpr XmpStructureField kFontFields[] = {
    {"fontName", "text"}, {"fontFamily", "text"}, {"fontFace", "text"}, {"fontType", "text"},
    {"versionString", "text"}, {"composite", "boolean"}, {"fontFileName", "text"}, {"childFontFiles", "seq text"}
};
// Fields of "colorant", used by xmpTPG Colorants and by xmpDM videoAlphaPremultipleColor. red,
// green, blue, A and B are integers, while cyan, magenta, yellow, black and L are reals.
constexpr XmpStructureField kColorantFields[] = {
    {"swatchName", "text"}, {"mode", "text"}, {"type", "text"}, {"cyan", "real"}, {"magenta", "real"},
    {"yellow", "real"}, {"black", "real"}, {"red", "integer"}, {"green", "integer"}, {"blue", "integer"},
    {"L", "real"}, {"A", "integer"}, {"B", "integer"}
};
// Fields of "dimensions", the type of xmpTPG MaxPageSize and xmpDM videoFrameSize. Height and
// width are reals; unit is text.
constexpr XmpStructureField kDimensionsFields[] = {{"h", "real"}, {"unit", "text"}, {"w", "real"}};
// Fields of "thumbnail", the item type of the "alt thumbnail" value of xmp Thumbnails.
constexpr XmpStructureField kThumbnailFields[] = {
    {"width", "integer"}, {"format", "text"}, {"image", "text"}, {"height", "integer"}
};
// Fields of "version", the item type of xmpMM Versions. Its event field is typed "resourceevent",
// which is itself a key of kStructureTypes, so a version value nests a resource-event structure.
constexpr XmpStructureField kVersionFields[] = {
    {"comments", "text"}, {"modifyDate", "date"}, {"event", "resourceevent"}, {"version", "text"},
    {"modifier", "propername"}
};
// Fields of "resourceref", the type of xmpMM DerivedFrom, ManagedFrom and RenditionOf. These field
// names start in lower case, while the matching xmpMM properties are capitalised (instanceID here,
// InstanceID there). All comparisons are exact, so the two lists do not match each other's names.
constexpr XmpStructureField kResourcerefFields[] = {
    {"managerVariant", "text"}, {"manageUI", "uri"}, {"versionID", "text"}, {"instanceID", "uri"},
    {"manager", "agentname"}, {"renditionParams", "text"}, {"manageTo", "uri"}, {"documentID", "uri"},
    {"renditionClass", "renditionclass"}
};
// Fields of "resourceevent", the item type of xmpMM History and the type of the event field of
// "version".
constexpr XmpStructureField kResourceeventFields[] = {
    {"softwareAgent", "agentname"}, {"action", "text"}, {"instanceID", "uri"}, {"parameters", "text"}, {"when", "date"}
};
// Fields of the exif "flash" structure: three boolean flags plus the Return and Mode fields as
// text.
constexpr XmpStructureField kFlashFields[] = {
    {"Function", "boolean"}, {"Return", "text"}, {"RedEyeMode", "boolean"}, {"Fired", "boolean"}, {"Mode", "text"}
};
// exif OECF and SpatialFrequencyResponse share this one field list. The slash is part of the key
// "oecf/sfr", and builtin_xmp_structure_type matches it exactly as written.
constexpr XmpStructureField kOecfSfrFields[] = {
    {"Names", "seq text"}, {"Values", "seq rational"}, {"Columns", "integer"}, {"Rows", "integer"}
};
// Fields of exif CFAPattern: a sequence of integer values plus integer row and column counts.
constexpr XmpStructureField kCfapatternFields[] = {
    {"Values", "seq integer"}, {"Columns", "integer"}, {"Rows", "integer"}
};
// Fields of exif DeviceSettingDescription: integer row and column counts plus a sequence of
// setting texts.
constexpr XmpStructureField kDevicesettingsFields[] = {
    {"Columns", "integer"}, {"Settings", "seq text"}, {"Rows", "integer"}
};
// Fields of the xmpDM "time" structure. It is the type of duration, introTime, outCue and
// relativeTimestamp, and of fields of "media" and "beatsplicestretch".
constexpr XmpStructureField kTimeFields[] = {{"value", "integer"}, {"scale", "rational"}};
// Fields of "timecode", the type of xmpDM startTimecode and altTimecode.
constexpr XmpStructureField kTimecodeFields[] = {{"timeValue", "text"}, {"timeFormat", "text"}};
// Fields of "media", the item type of xmpDM contributedMedia. Its startTime and duration are
// themselves "time" structures.
constexpr XmpStructureField kMediaFields[] = {
    {"path", "uri"}, {"track", "text"}, {"startTime", "time"}, {"duration", "time"}, {"managed", "boolean"},
    {"webStatement", "uri"}
};
// Fields of "marker", the item type of xmpDM markers. startTime and duration are typed "any",
// which kBuiltinTypeKeys lists as a builtin key.
constexpr XmpStructureField kMarkerFields[] = {
    {"startTime", "any"}, {"duration", "any"}, {"comment", "text"}, {"name", "text"}, {"location", "uri"},
    {"target", "text"}, {"type", "text"}
};
// Fields of "projectlink", the type of xmpDM projectRef.
constexpr XmpStructureField kProjectlinkFields[] = {{"path", "uri"}, {"type", "text"}};
// Fields of "beatsplicestretch", the type of xmpDM beatSpliceParams. riseInTimeDuration nests a
// "time" structure.
constexpr XmpStructureField kBeatsplicestretchFields[] = {
    {"useFileBeatsMarker", "boolean"}, {"riseInDecibel", "real"}, {"riseInTimeDuration", "time"}
};
// The single field of "resamplestretch", the type of xmpDM resampleParams.
constexpr XmpStructureField kResamplestretchFields[] = {{"quality", "text"}};
// Fields of "timescalestretch", the type of xmpDM timeScaleParams.
constexpr XmpStructureField kTimescalestretchFields[] = {
    {"frameSize", "real"}, {"frameOverlappingPercentage", "real"}, {"quality", "text"}
};

// Maps a bare type key to a namespace and a field list. builtin_xmp_structure_type compares keys
// exactly, so "job" finds the first row but "bag job" finds nothing. Four entries use the exif
// namespace and eight the xmpDM namespace, which the property tables also use. The other eight use
// namespaces that no property row uses.
constexpr XmpStructureType kStructureTypes[] = {
    {"job", xmp_ns::ST_JOB, kJobFields},
    {"font", xmp_ns::ST_FNT, kFontFields},
    {"colorant", xmp_ns::XMP_G, kColorantFields},
    {"dimensions", xmp_ns::ST_DIM, kDimensionsFields},
    {"thumbnail", xmp_ns::XMP_G_IMG, kThumbnailFields},
    {"version", xmp_ns::ST_VER, kVersionFields},
    {"resourceref", xmp_ns::ST_REF, kResourcerefFields},
    {"resourceevent", xmp_ns::ST_EVT, kResourceeventFields},
    {"flash", xmp_ns::EXIF, kFlashFields},
    {"oecf/sfr", xmp_ns::EXIF, kOecfSfrFields},
    {"cfapattern", xmp_ns::EXIF, kCfapatternFields},
    {"devicesettings", xmp_ns::EXIF, kDevicesettingsFields},
    {"time", xmp_ns::XMP_DM, kTimeFields},
    {"timecode", xmp_ns::XMP_DM, kTimecodeFields},
    {"media", xmp_ns::XMP_DM, kMediaFields},
    {"marker", xmp_ns::XMP_DM, kMarkerFields},
    {"projectlink", xmp_ns::XMP_DM, kProjectlinkFields},
    {"beatsplicestretch", xmp_ns::XMP_DM, kBeatsplicestretchFields},
    {"resamplestretch", xmp_ns::XMP_DM, kResamplestretchFields},
    {"timescalestretch", xmp_ns::XMP_DM, kTimescalestretchFields},
};

// The value types every extension schema may refer to without declaring them.
constexpr std::string_view kBuiltinTypeKeys[] = {
    "agentname", "any", "boolean", "cfapattern", "colorant", "date", "devicesettings", "dimensions", "flash",
    "gpscoordinate", "integer", "job", "lang alt", "locale", "mimetype", "oecf/sfr", "propername", "rational",
    "real", "renditionclass", "resourceevent", "resourceref", "text", "thumbnail", "uri", "url", "version", "xpath",
};
// Pins the count at 28. This list is separate from kStructureTypes. It holds eleven of the
// structure keys (for example job, colorant and version), but not font and none of the xmpDM
// structures. It also holds plain keys such as "real" and "xpath", and container forms other than
// "lang alt" do not appear.
static_assert(std::size(kBuiltinTypeKeys) == 28);

// The tables searched for a packet, in order.
std::array<std::span<const PredefinedProperty>, 2> searched_tables(bool pdfa_2_or_3) {
    // In PDF/A-2/3 mode the additions table comes first, so its rows win. For example, (photoshop,
    // "SupplementalCategories") yields "bag text" and (exif, "GPSMeasureMode") yields "text".
    if (pdfa_2_or_3) return {std::span<const PredefinedProperty>(kPdfA2Table), kBaseTable};
    // In PDF/A-1 mode the second span is empty and its loop runs zero times, so callers use one
    // loop shape for both modes. The same two lookups yield "text" and "integer" here.
    return {std::span<const PredefinedProperty>(kBaseTable), {}};
}

}  // namespace

// True as soon as any row of the searched tables carries this namespace, in a linear scan. For
// example, the xmpDM namespace is true only when pdfa_2_or_3 is set, because its rows are all in
// kPdfA2Table. The photoshop namespace is true in both modes.
bool predefined_xmp2004_namespace(std::string_view namespace_name, bool pdfa_2_or_3) {
    for (std::span<const PredefinedProperty> table : searched_tables(pdfa_2_or_3)) {
        for (const PredefinedProperty& p : table) {
            if (p.namespace_name == namespace_name) return true;
        }
    }
    return false;
}

// Returns the type key of the first row whose namespace and local name both match, copied into an
// owned string. It returns nullopt when neither searched table has the pair. A known namespace
// with an unknown local name therefore still gives nullopt.
std::optional<std::string> predefined_xmp2004_type(std::string_view namespace_name, std::string_view local_name,
                                                   bool pdfa_2_or_3) {
    for (std::span<const PredefinedProperty> table : searched_tables(pdfa_2_or_3)) {
        for (const PredefinedProperty& p : table) {
            // Both parts must be equal. Which row is met first, and so which type wins for a
            // repeated property, follows from the table order that searched_tables returns.
            if (p.namespace_name == namespace_name && p.name == local_name) return std::string(p.type);
        }
    }
    return std::nullopt;
}

// Linear exact-match search over the 20 structure entries. The returned pointer refers to a static
// constexpr array and stays valid for the whole program. It is nullptr for unknown keys, including
// container forms such as "seq marker".
const XmpStructureType* builtin_xmp_structure_type(std::string_view type_key) {
    for (const XmpStructureType& t : kStructureTypes) {
        if (t.key == type_key) return &t;
    }
    return nullptr;
}

// Builds a new XmpTypeKeys object from all 28 entries of kBuiltinTypeKeys on every call. Each
// caller therefore gets its own object, and nothing is cached between calls.
XmpTypeKeys builtin_xmp_type_keys() {
    return XmpTypeKeys(std::begin(kBuiltinTypeKeys), std::end(kBuiltinTypeKeys));
}

}  // namespace orlune
