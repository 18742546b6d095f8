// The tracker kit's operations. The order is the order of the virtual slots:
// add nothing in between.
using System;
using System.Runtime.InteropServices;
using System.Text;

// The one interface through which the AR layer reaches the tracker kit;
// its 100 operations are in slot order.
public abstract class TrakNativeApi
{
    public abstract int CameraDeviceInitCamera(int cameraDirection);
    public abstract int CameraDeviceDeinitCamera();
    public abstract int CameraDeviceStartCamera();
    public abstract int CameraDeviceStopCamera();
    public abstract int CameraDeviceGetNumVideoModes();
    public abstract void CameraDeviceGetVideoMode(int mode, IntPtr videoMode);
    public abstract int CameraDeviceSelectVideoMode(int mode);
    public abstract int CameraDeviceSetFlashTorchMode(int on);
    public abstract int CameraDeviceSetFocusMode(int focusMode);
    public abstract int CameraDeviceUnsupported(int a, int b);
    public abstract int TrakSetFrameFormat(int format, int enabled);
    public abstract int DataSetExists(string relativePath, int storageType);
    public abstract int DataSetLoad(string relativePath, int storageType, IntPtr dataSet);
    public abstract int DataSetGetNumTrackableType(int trackableType, IntPtr dataSet);
    public abstract int DataSetGetTrackablesOfType(int trackableType, IntPtr trackableDataArray, int trackableDataArrayLength, IntPtr dataSet);
    public abstract int DataSetGetTrackableName(IntPtr dataSet, int trackableId, StringBuilder trackableName, int nameMaxLength);
    public abstract int DataSetCreateTrackable(IntPtr dataSet, IntPtr trackableSource, StringBuilder trackableName, int nameMaxLength, IntPtr trackableData);
    public abstract int DataSetDestroyTrackable(IntPtr dataSet, int trackableId);
    public abstract int DataSetHasReachedTrackableLimit(IntPtr dataSet);
    public abstract int ImageTargetBuilderBuild(string targetName, float sceneSizeWidth);
    public abstract void ImageTargetBuilderStartScan();
    public abstract void ImageTargetBuilderStopScan();
    public abstract int ImageTargetBuilderGetFrameQuality();
    public abstract IntPtr ImageTargetBuilderGetTrackableSource();
    public abstract int ImageTargetCreateVirtualButton(IntPtr dataSet, string trackableName, string virtualButtonName, IntPtr rectData);
    public abstract int ImageTargetDestroyVirtualButton(IntPtr dataSet, string trackableName, string virtualButtonName);
    public abstract int VirtualButtonGetId(IntPtr dataSet, string trackableName, string virtualButtonName);
    public abstract int ImageTargetGetNumVirtualButtons(IntPtr dataSet, string trackableName);
    public abstract int ImageTargetGetVirtualButtons(IntPtr virtualButtonDataArray, IntPtr rectangleDataArray, int virtualButtonDataArrayLength, IntPtr dataSet, string trackableName);
    public abstract int ImageTargetGetVirtualButtonName(IntPtr dataSet, string trackableName, int idx, StringBuilder vbName, int nameMaxLength);
    public abstract int ImageTargetSetSize(IntPtr dataSet, string trackableName, IntPtr size);
    public abstract int ImageTargetGetSize(IntPtr dataSet, string trackableName, IntPtr size);
    public abstract int ImageTrackerStart();
    public abstract void ImageTrackerStop();
    public abstract IntPtr ImageTrackerCreateDataSet();
    public abstract int ImageTrackerDestroyDataSet(IntPtr dataSet);
    public abstract int ImageTrackerActivateDataSet(IntPtr dataSet);
    public abstract int ImageTrackerDeactivateDataSet(IntPtr dataSet);
    public abstract int MarkerTrackerStart();
    public abstract void MarkerTrackerStop();
    public abstract int MarkerTrackerCreateMarker(int id, string trackableName, float size);
    public abstract int MarkerTrackerDestroyMarker(int trackableId);
    public abstract void InitFrameState(IntPtr frameState);
    public abstract void DeinitFrameState(IntPtr frameState);
    public abstract int PausedUpdateTrak();
    public abstract void UpdateTrak(IntPtr imageHeaderDataArray, int imageHeaderArrayLength, IntPtr frameState, int screenOrientation, int cameraMode);
    public abstract void RendererRenderVideoBackground(int bindVideoBackground);
    public abstract void RendererEnd();
    public abstract int TrakGetBufferSize(int width, int height, int format);
    public abstract void SubmitCameraFrame(IntPtr pixels, int width, int height, int format, int stride, int frameNumber, int flipped);
    public abstract void RendererSetVideoBackgroundCfg(IntPtr bgCfg);
    public abstract void RendererGetVideoBackgroundCfg(IntPtr bgCfg);
    public abstract void RendererGetVideoBackgroundTextureInfo(IntPtr texInfo);
    public abstract int RendererSetVideoBackgroundTextureID(int textureID);
    public abstract int RendererIsVideoBackgroundTextureInfoAvailable();
    public abstract int GetInitErrorCode();
    public abstract int IsRendererDirty();
    public abstract int TrakSetHint(int hint, int value);
    public abstract int TrakRequiresAlpha();
    public abstract int GetProjectionGL(float nearClip, float farClip, IntPtr projMatrix, int screenOrientation);
    public abstract void SetRarodVersion(int major, int minor, int change);
    public abstract int TargetFinderStartInit(string userKey, string secretKey);
    public abstract int TargetFinderGetInitState();
    public abstract int TargetFinderDeinit();
    public abstract int TargetFinderStartRecognition();
    public abstract int TargetFinderStop();
    public abstract void TargetFinderSetUIScanlineColor(float red, float green, float blue);
    public abstract void TargetFinderSetUIPointColor(float red, float green, float blue);
    public abstract void TargetFinderUpdate(IntPtr targetFinderState);
    public abstract int TargetFinderGetResults(IntPtr searchResultArray, int searchResultArrayLength);
    public abstract int TargetFinderEnableTracking(IntPtr searchResult, IntPtr trackableData);
    public abstract void TargetFinderGetImageTargets(IntPtr trackableIdArray, int trackableIdArrayLength);
    public abstract void TargetFinderClearTrackables();
    public abstract int TextTrackerStart();
    public abstract void TextTrackerStop();
    public abstract int TextTrackerSetRegionOfInterest(int detectionLeftTopX, int detectionLeftTopY, int detectionRightBottomX, int detectionRightBottomY, int trackingLeftTopX, int trackingLeftTopY, int trackingRightBottomX, int trackingRightBottomY, int upDirection);
    public abstract void TextTrackerGetRegionOfInterest(IntPtr detectionROI, IntPtr trackingROI);
    public abstract int WordListLoadWordList(string path, int storageType);
    public abstract int WordListAddWordsFromFile(string path, int storagetType);
    public abstract int WordListAddWordU(IntPtr word);
    public abstract int WordListRemoveWordU(IntPtr word);
    public abstract int WordListContainsWordU(IntPtr word);
    public abstract int WordListUnloadAllLists();
    public abstract int WordListSetFilterMode(int mode);
    public abstract int WordListGetFilterMode();
    public abstract int WordListLoadFilterList(string path, int storageType);
    public abstract int WordListAddWordToFilterListU(IntPtr word);
    public abstract int WordListRemoveWordFromFilterListU(IntPtr word);
    public abstract int WordListClearFilterList();
    public abstract int WordListGetFilterListWordCount();
    public abstract IntPtr WordListGetFilterListWordU(int i);
    public abstract int WordGetLetterMask(int wordID, IntPtr letterMaskImage);
    public abstract int WordGetLetterBoundingBoxes(int wordID, IntPtr letterBoundingBoxes);
    public abstract int TrackerManagerInitTracker(int trackerType);
    public abstract int TrackerManagerDeinitTracker(int trackerType);
    public abstract int VirtualButtonSetEnabled(IntPtr dataSet, string trackableName, string virtualButtonName, int enabled);
    public abstract int VirtualButtonSetSensitivity(IntPtr dataSet, string trackableName, string virtualButtonName, int sensitivity);
    public abstract int VirtualButtonSetAreaRectangle(IntPtr dataSet, string trackableName, string virtualButtonName, IntPtr rectData);
    public abstract int GetSurfaceOrientation();
    public abstract int TrakDeinit();
}

// Forwards every operation to the kit's entry point of the same name.

public class TrakNativeWrapper : TrakNativeApi
{
    public override int CameraDeviceInitCamera(int cameraDirection)
    {
        return cameraDeviceInitCamera(cameraDirection);
    }

    public override int CameraDeviceDeinitCamera()
    {
        return cameraDeviceDeinitCamera();
    }

    public override int CameraDeviceStartCamera()
    {
        return cameraDeviceStartCamera();
    }

    public override int CameraDeviceStopCamera()
    {
        return cameraDeviceStopCamera();
    }

    public override int CameraDeviceGetNumVideoModes()
    {
        return cameraDeviceGetNumVideoModes();
    }

    public override void CameraDeviceGetVideoMode(int mode, IntPtr videoMode)
    {
        cameraDeviceGetVideoMode(mode, videoMode);
    }

    public override int CameraDeviceSelectVideoMode(int mode)
    {
        return cameraDeviceSelectVideoMode(mode);
    }

    public override int CameraDeviceSetFlashTorchMode(int on)
    {
        return cameraDeviceSetFlashTorchMode(on);
    }

    public override int CameraDeviceSetFocusMode(int focusMode)
    {
        return cameraDeviceSetFocusMode(focusMode);
    }

    public override int CameraDeviceUnsupported(int a, int b)
    {
        return 0;
    }

    public override int TrakSetFrameFormat(int format, int enabled)
    {
        return trakSetFrameFormat(format, enabled);
    }

    public override int DataSetExists(string relativePath, int storageType)
    {
        return dataSetExists(relativePath, storageType);
    }

    public override int DataSetLoad(string relativePath, int storageType, IntPtr dataSet)
    {
        return dataSetLoad(relativePath, storageType, dataSet);
    }

    public override int DataSetGetNumTrackableType(int trackableType, IntPtr dataSet)
    {
        return dataSetGetNumTrackableType(trackableType, dataSet);
    }

    public override int DataSetGetTrackablesOfType(int trackableType, IntPtr trackableDataArray, int trackableDataArrayLength, IntPtr dataSet)
    {
        return dataSetGetTrackablesOfType(trackableType, trackableDataArray, trackableDataArrayLength, dataSet);
    }

    public override int DataSetGetTrackableName(IntPtr dataSet, int trackableId, StringBuilder trackableName, int nameMaxLength)
    {
        return dataSetGetTrackableName(dataSet, trackableId, trackableName, nameMaxLength);
    }

    public override int DataSetCreateTrackable(IntPtr dataSet, IntPtr trackableSource, StringBuilder trackableName, int nameMaxLength, IntPtr trackableData)
    {
        return dataSetCreateTrackable(dataSet, trackableSource, trackableName, nameMaxLength, trackableData);
    }

    public override int DataSetDestroyTrackable(IntPtr dataSet, int trackableId)
    {
        return dataSetDestroyTrackable(dataSet, trackableId);
    }

    public override int DataSetHasReachedTrackableLimit(IntPtr dataSet)
    {
        return dataSetHasReachedTrackableLimit(dataSet);
    }

    public override int ImageTargetBuilderBuild(string targetName, float sceneSizeWidth)
    {
        return imageTargetBuilderBuild(targetName, sceneSizeWidth);
    }

    public override void ImageTargetBuilderStartScan()
    {
        imageTargetBuilderStartScan();
    }

    public override void ImageTargetBuilderStopScan()
    {
        imageTargetBuilderStopScan();
    }

    public override int ImageTargetBuilderGetFrameQuality()
    {
        return imageTargetBuilderGetFrameQuality();
    }

    public override IntPtr ImageTargetBuilderGetTrackableSource()
    {
        return imageTargetBuilderGetTrackableSource();
    }

    public override int ImageTargetCreateVirtualButton(IntPtr dataSet, string trackableName, string virtualButtonName, IntPtr rectData)
    {
        return imageTargetCreateVirtualButton(dataSet, trackableName, virtualButtonName, rectData);
    }

    public override int ImageTargetDestroyVirtualButton(IntPtr dataSet, string trackableName, string virtualButtonName)
    {
        return imageTargetDestroyVirtualButton(dataSet, trackableName, virtualButtonName);
    }

    public override int VirtualButtonGetId(IntPtr dataSet, string trackableName, string virtualButtonName)
    {
        return virtualButtonGetId(dataSet, trackableName, virtualButtonName);
    }

    public override int ImageTargetGetNumVirtualButtons(IntPtr dataSet, string trackableName)
    {
        return imageTargetGetNumVirtualButtons(dataSet, trackableName);
    }

    public override int ImageTargetGetVirtualButtons(IntPtr virtualButtonDataArray, IntPtr rectangleDataArray, int virtualButtonDataArrayLength, IntPtr dataSet, string trackableName)
    {
        return imageTargetGetVirtualButtons(virtualButtonDataArray, rectangleDataArray, virtualButtonDataArrayLength, dataSet, trackableName);
    }

    public override int ImageTargetGetVirtualButtonName(IntPtr dataSet, string trackableName, int idx, StringBuilder vbName, int nameMaxLength)
    {
        return imageTargetGetVirtualButtonName(dataSet, trackableName, idx, vbName, nameMaxLength);
    }

    public override int ImageTargetSetSize(IntPtr dataSet, string trackableName, IntPtr size)
    {
        return imageTargetSetSize(dataSet, trackableName, size);
    }

    public override int ImageTargetGetSize(IntPtr dataSet, string trackableName, IntPtr size)
    {
        return imageTargetGetSize(dataSet, trackableName, size);
    }

    public override int ImageTrackerStart()
    {
        return imageTrackerStart();
    }

    public override void ImageTrackerStop()
    {
        imageTrackerStop();
    }

    public override IntPtr ImageTrackerCreateDataSet()
    {
        return imageTrackerCreateDataSet();
    }

    public override int ImageTrackerDestroyDataSet(IntPtr dataSet)
    {
        return imageTrackerDestroyDataSet(dataSet);
    }

    public override int ImageTrackerActivateDataSet(IntPtr dataSet)
    {
        return imageTrackerActivateDataSet(dataSet);
    }

    public override int ImageTrackerDeactivateDataSet(IntPtr dataSet)
    {
        return imageTrackerDeactivateDataSet(dataSet);
    }

    public override int MarkerTrackerStart()
    {
        return markerTrackerStart();
    }

    public override void MarkerTrackerStop()
    {
        markerTrackerStop();
    }

    public override int MarkerTrackerCreateMarker(int id, string trackableName, float size)
    {
        return markerTrackerCreateMarker(id, trackableName, size);
    }

    public override int MarkerTrackerDestroyMarker(int trackableId)
    {
        return markerTrackerDestroyMarker(trackableId);
    }

    public override void InitFrameState(IntPtr frameState)
    {
        initFrameState(frameState);
    }

    public override void DeinitFrameState(IntPtr frameState)
    {
        deinitFrameState(frameState);
    }

    public override int PausedUpdateTrak()
    {
        return pausedUpdateTrak();
    }

    public override void UpdateTrak(IntPtr imageHeaderDataArray, int imageHeaderArrayLength, IntPtr frameState, int screenOrientation, int cameraMode)
    {
        updateTrak(imageHeaderDataArray, imageHeaderArrayLength, frameState, screenOrientation, cameraMode);
    }

    public override void RendererRenderVideoBackground(int bindVideoBackground)
    {
        rendererRenderVideoBackground(bindVideoBackground);
    }

    public override void RendererEnd()
    {
        rendererEnd();
    }

    public override int TrakGetBufferSize(int width, int height, int format)
    {
        return trakGetBufferSize(width, height, format);
    }

    public override void SubmitCameraFrame(IntPtr pixels, int width, int height, int format, int stride, int frameNumber, int flipped)
    {
    }

    public override void RendererSetVideoBackgroundCfg(IntPtr bgCfg)
    {
        rendererSetVideoBackgroundCfg(bgCfg);
    }

    public override void RendererGetVideoBackgroundCfg(IntPtr bgCfg)
    {
        rendererGetVideoBackgroundCfg(bgCfg);
    }

    public override void RendererGetVideoBackgroundTextureInfo(IntPtr texInfo)
    {
        rendererGetVideoBackgroundTextureInfo(texInfo);
    }

    public override int RendererSetVideoBackgroundTextureID(int textureID)
    {
        return rendererSetVideoBackgroundTextureID(textureID);
    }

    public override int RendererIsVideoBackgroundTextureInfoAvailable()
    {
        return rendererIsVideoBackgroundTextureInfoAvailable();
    }

    public override int GetInitErrorCode()
    {
        return getInitErrorCode();
    }

    public override int IsRendererDirty()
    {
        return isRendererDirty();
    }

    public override int TrakSetHint(int hint, int value)
    {
        return trakSetHint(hint, value);
    }

    public override int TrakRequiresAlpha()
    {
        return trakRequiresAlpha();
    }

    public override int GetProjectionGL(float nearClip, float farClip, IntPtr projMatrix, int screenOrientation)
    {
        return getProjectionGL(nearClip, farClip, projMatrix, screenOrientation);
    }

    public override void SetRarodVersion(int major, int minor, int change)
    {
        setRarodVersion(major, minor, change);
    }

    public override int TargetFinderStartInit(string userKey, string secretKey)
    {
        return targetFinderStartInit(userKey, secretKey);
    }

    public override int TargetFinderGetInitState()
    {
        return targetFinderGetInitState();
    }

    public override int TargetFinderDeinit()
    {
        return targetFinderDeinit();
    }

    public override int TargetFinderStartRecognition()
    {
        return targetFinderStartRecognition();
    }

    public override int TargetFinderStop()
    {
        return targetFinderStop();
    }

    public override void TargetFinderSetUIScanlineColor(float red, float green, float blue)
    {
        targetFinderSetUIScanlineColor(red, green, blue);
    }

    public override void TargetFinderSetUIPointColor(float red, float green, float blue)
    {
        targetFinderSetUIPointColor(red, green, blue);
    }

    public override void TargetFinderUpdate(IntPtr targetFinderState)
    {
        targetFinderUpdate(targetFinderState);
    }

    public override int TargetFinderGetResults(IntPtr searchResultArray, int searchResultArrayLength)
    {
        return targetFinderGetResults(searchResultArray, searchResultArrayLength);
    }

    public override int TargetFinderEnableTracking(IntPtr searchResult, IntPtr trackableData)
    {
        return targetFinderEnableTracking(searchResult, trackableData);
    }

    public override void TargetFinderGetImageTargets(IntPtr trackableIdArray, int trackableIdArrayLength)
    {
        targetFinderGetImageTargets(trackableIdArray, trackableIdArrayLength);
    }

    public override void TargetFinderClearTrackables()
    {
        targetFinderClearTrackables();
    }

    public override int TextTrackerStart()
    {
        return textTrackerStart();
    }

    public override void TextTrackerStop()
    {
        textTrackerStop();
    }

    public override int TextTrackerSetRegionOfInterest(int detectionLeftTopX, int detectionLeftTopY, int detectionRightBottomX, int detectionRightBottomY, int trackingLeftTopX, int trackingLeftTopY, int trackingRightBottomX, int trackingRightBottomY, int upDirection)
    {
        return textTrackerSetRegionOfInterest(detectionLeftTopX, detectionLeftTopY, detectionRightBottomX, detectionRightBottomY, trackingLeftTopX, trackingLeftTopY, trackingRightBottomX, trackingRightBottomY, upDirection);
    }

    public override void TextTrackerGetRegionOfInterest(IntPtr detectionROI, IntPtr trackingROI)
    {
        textTrackerGetRegionOfInterest(detectionROI, trackingROI);
    }

    public override int WordListLoadWordList(string path, int storageType)
    {
        return wordListLoadWordList(path, storageType);
    }

    public override int WordListAddWordsFromFile(string path, int storagetType)
    {
        return wordListAddWordsFromFile(path, storagetType);
    }

    public override int WordListAddWordU(IntPtr word)
    {
        return wordListAddWordU(word);
    }

    public override int WordListRemoveWordU(IntPtr word)
    {
        return wordListRemoveWordU(word);
    }

    public override int WordListContainsWordU(IntPtr word)
    {
        return wordListContainsWordU(word);
    }

    public override int WordListUnloadAllLists()
    {
        return wordListUnloadAllLists();
    }

    public override int WordListSetFilterMode(int mode)
    {
        return wordListSetFilterMode(mode);
    }

    public override int WordListGetFilterMode()
    {
        return wordListGetFilterMode();
    }

    public override int WordListLoadFilterList(string path, int storageType)
    {
        return wordListLoadFilterList(path, storageType);
    }

    public override int WordListAddWordToFilterListU(IntPtr word)
    {
        return wordListAddWordToFilterListU(word);
    }

    public override int WordListRemoveWordFromFilterListU(IntPtr word)
    {
        return wordListRemoveWordFromFilterListU(word);
    }

    public override int WordListClearFilterList()
    {
        return wordListClearFilterList();
    }

    public override int WordListGetFilterListWordCount()
    {
        return wordListGetFilterListWordCount();
    }

    public override IntPtr WordListGetFilterListWordU(int i)
    {
        return wordListGetFilterListWordU(i);
    }

    public override int WordGetLetterMask(int wordID, IntPtr letterMaskImage)
    {
        return wordGetLetterMask(wordID, letterMaskImage);
    }

    public override int WordGetLetterBoundingBoxes(int wordID, IntPtr letterBoundingBoxes)
    {
        return wordGetLetterBoundingBoxes(wordID, letterBoundingBoxes);
    }

    public override int TrackerManagerInitTracker(int trackerType)
    {
        return trackerManagerInitTracker(trackerType);
    }

    public override int TrackerManagerDeinitTracker(int trackerType)
    {
        return trackerManagerDeinitTracker(trackerType);
    }

    public override int VirtualButtonSetEnabled(IntPtr dataSet, string trackableName, string virtualButtonName, int enabled)
    {
        return virtualButtonSetEnabled(dataSet, trackableName, virtualButtonName, enabled);
    }

    public override int VirtualButtonSetSensitivity(IntPtr dataSet, string trackableName, string virtualButtonName, int sensitivity)
    {
        return virtualButtonSetSensitivity(dataSet, trackableName, virtualButtonName, sensitivity);
    }

    public override int VirtualButtonSetAreaRectangle(IntPtr dataSet, string trackableName, string virtualButtonName, IntPtr rectData)
    {
        return virtualButtonSetAreaRectangle(dataSet, trackableName, virtualButtonName, rectData);
    }

    public override int GetSurfaceOrientation()
    {
        return getSurfaceOrientation();
    }

    public override int TrakDeinit()
    {
        return trakDeinit();
    }



    [DllImport("__Internal")]
    private static extern int cameraDeviceInitCamera(int cameraDirection);

    [DllImport("__Internal")]
    private static extern int cameraDeviceDeinitCamera();

    [DllImport("__Internal")]
    private static extern int cameraDeviceStartCamera();

    [DllImport("__Internal")]
    private static extern int cameraDeviceStopCamera();

    [DllImport("__Internal")]
    private static extern int cameraDeviceGetNumVideoModes();

    [DllImport("__Internal")]
    private static extern void cameraDeviceGetVideoMode(int mode, IntPtr videoMode);

    [DllImport("__Internal")]
    private static extern int cameraDeviceSelectVideoMode(int mode);

    [DllImport("__Internal")]
    private static extern int cameraDeviceSetFlashTorchMode(int on);

    [DllImport("__Internal")]
    private static extern int cameraDeviceSetFocusMode(int focusMode);

    [DllImport("__Internal")]
    private static extern int trakSetFrameFormat(int format, int enabled);

    [DllImport("__Internal")]
    private static extern int dataSetExists(string relativePath, int storageType);

    [DllImport("__Internal")]
    private static extern int dataSetLoad(string relativePath, int storageType, IntPtr dataSet);

    [DllImport("__Internal")]
    private static extern int dataSetGetNumTrackableType(int trackableType, IntPtr dataSet);

    [DllImport("__Internal")]
    private static extern int dataSetGetTrackablesOfType(int trackableType, IntPtr trackableDataArray, int trackableDataArrayLength, IntPtr dataSet);

    [DllImport("__Internal")]
    private static extern int dataSetGetTrackableName(IntPtr dataSet, int trackableId, StringBuilder trackableName, int nameMaxLength);

    [DllImport("__Internal")]
    private static extern int dataSetCreateTrackable(IntPtr dataSet, IntPtr trackableSource, StringBuilder trackableName, int nameMaxLength, IntPtr trackableData);

    [DllImport("__Internal")]
    private static extern int dataSetDestroyTrackable(IntPtr dataSet, int trackableId);

    [DllImport("__Internal")]
    private static extern int dataSetHasReachedTrackableLimit(IntPtr dataSet);

    [DllImport("__Internal")]
    private static extern int imageTargetBuilderBuild(string targetName, float sceneSizeWidth);

    [DllImport("__Internal")]
    private static extern void imageTargetBuilderStartScan();

    [DllImport("__Internal")]
    private static extern void imageTargetBuilderStopScan();

    [DllImport("__Internal")]
    private static extern int imageTargetBuilderGetFrameQuality();

    [DllImport("__Internal")]
    private static extern IntPtr imageTargetBuilderGetTrackableSource();

    [DllImport("__Internal")]
    private static extern int imageTargetCreateVirtualButton(IntPtr dataSet, string trackableName, string virtualButtonName, IntPtr rectData);

    [DllImport("__Internal")]
    private static extern int imageTargetDestroyVirtualButton(IntPtr dataSet, string trackableName, string virtualButtonName);

    [DllImport("__Internal")]
    private static extern int virtualButtonGetId(IntPtr dataSet, string trackableName, string virtualButtonName);

    [DllImport("__Internal")]
    private static extern int imageTargetGetNumVirtualButtons(IntPtr dataSet, string trackableName);

    [DllImport("__Internal")]
    private static extern int imageTargetGetVirtualButtons(IntPtr virtualButtonDataArray, IntPtr rectangleDataArray, int virtualButtonDataArrayLength, IntPtr dataSet, string trackableName);

    [DllImport("__Internal")]
    private static extern int imageTargetGetVirtualButtonName(IntPtr dataSet, string trackableName, int idx, StringBuilder vbName, int nameMaxLength);

    [DllImport("__Internal")]
    private static extern int imageTargetSetSize(IntPtr dataSet, string trackableName, IntPtr size);

    [DllImport("__Internal")]
    private static extern int imageTargetGetSize(IntPtr dataSet, string trackableName, IntPtr size);

    [DllImport("__Internal")]
    private static extern int imageTrackerStart();

    [DllImport("__Internal")]
    private static extern void imageTrackerStop();

    [DllImport("__Internal")]
    private static extern IntPtr imageTrackerCreateDataSet();

    [DllImport("__Internal")]
    private static extern int imageTrackerDestroyDataSet(IntPtr dataSet);

    [DllImport("__Internal")]
    private static extern int imageTrackerActivateDataSet(IntPtr dataSet);

    [DllImport("__Internal")]
    private static extern int imageTrackerDeactivateDataSet(IntPtr dataSet);

    [DllImport("__Internal")]
    private static extern int markerTrackerStart();

    [DllImport("__Internal")]
    private static extern void markerTrackerStop();

    [DllImport("__Internal")]
    private static extern int markerTrackerCreateMarker(int id, string trackableName, float size);

    [DllImport("__Internal")]
    private static extern int markerTrackerDestroyMarker(int trackableId);

    [DllImport("__Internal")]
    private static extern void initFrameState(IntPtr frameState);

    [DllImport("__Internal")]
    private static extern void deinitFrameState(IntPtr frameState);

    [DllImport("__Internal")]
    private static extern int pausedUpdateTrak();

    [DllImport("__Internal")]
    private static extern void updateTrak(IntPtr imageHeaderDataArray, int imageHeaderArrayLength, IntPtr frameState, int screenOrientation, int cameraMode);

    [DllImport("__Internal")]
    private static extern void rendererRenderVideoBackground(int bindVideoBackground);

    [DllImport("__Internal")]
    private static extern void rendererEnd();

    [DllImport("__Internal")]
    private static extern int trakGetBufferSize(int width, int height, int format);

    [DllImport("__Internal")]
    private static extern void rendererSetVideoBackgroundCfg(IntPtr bgCfg);

    [DllImport("__Internal")]
    private static extern void rendererGetVideoBackgroundCfg(IntPtr bgCfg);

    [DllImport("__Internal")]
    private static extern void rendererGetVideoBackgroundTextureInfo(IntPtr texInfo);

    [DllImport("__Internal")]
    private static extern int rendererSetVideoBackgroundTextureID(int textureID);

    [DllImport("__Internal")]
    private static extern int rendererIsVideoBackgroundTextureInfoAvailable();

    [DllImport("__Internal")]
    private static extern int getInitErrorCode();

    [DllImport("__Internal")]
    private static extern int isRendererDirty();

    [DllImport("__Internal")]
    private static extern int trakSetHint(int hint, int value);

    [DllImport("__Internal")]
    private static extern int trakRequiresAlpha();

    [DllImport("__Internal")]
    private static extern int getProjectionGL(float nearClip, float farClip, IntPtr projMatrix, int screenOrientation);

    [DllImport("__Internal")]
    private static extern void setRarodVersion(int major, int minor, int change);

    [DllImport("__Internal")]
    private static extern int targetFinderStartInit(string userKey, string secretKey);

    [DllImport("__Internal")]
    private static extern int targetFinderGetInitState();

    [DllImport("__Internal")]
    private static extern int targetFinderDeinit();

    [DllImport("__Internal")]
    private static extern int targetFinderStartRecognition();

    [DllImport("__Internal")]
    private static extern int targetFinderStop();

    [DllImport("__Internal")]
    private static extern void targetFinderSetUIScanlineColor(float red, float green, float blue);

    [DllImport("__Internal")]
    private static extern void targetFinderSetUIPointColor(float red, float green, float blue);

    [DllImport("__Internal")]
    private static extern void targetFinderUpdate(IntPtr targetFinderState);

    [DllImport("__Internal")]
    private static extern int targetFinderGetResults(IntPtr searchResultArray, int searchResultArrayLength);

    [DllImport("__Internal")]
    private static extern int targetFinderEnableTracking(IntPtr searchResult, IntPtr trackableData);

    [DllImport("__Internal")]
    private static extern void targetFinderGetImageTargets(IntPtr trackableIdArray, int trackableIdArrayLength);

    [DllImport("__Internal")]
    private static extern void targetFinderClearTrackables();

    [DllImport("__Internal")]
    private static extern int textTrackerStart();

    [DllImport("__Internal")]
    private static extern void textTrackerStop();

    [DllImport("__Internal")]
    private static extern int textTrackerSetRegionOfInterest(int detectionLeftTopX, int detectionLeftTopY, int detectionRightBottomX, int detectionRightBottomY, int trackingLeftTopX, int trackingLeftTopY, int trackingRightBottomX, int trackingRightBottomY, int upDirection);

    [DllImport("__Internal")]
    private static extern void textTrackerGetRegionOfInterest(IntPtr detectionROI, IntPtr trackingROI);

    [DllImport("__Internal")]
    private static extern int wordListLoadWordList(string path, int storageType);

    [DllImport("__Internal")]
    private static extern int wordListAddWordsFromFile(string path, int storagetType);

    [DllImport("__Internal")]
    private static extern int wordListAddWordU(IntPtr word);

    [DllImport("__Internal")]
    private static extern int wordListRemoveWordU(IntPtr word);

    [DllImport("__Internal")]
    private static extern int wordListContainsWordU(IntPtr word);

    [DllImport("__Internal")]
    private static extern int wordListUnloadAllLists();

    [DllImport("__Internal")]
    private static extern int wordListSetFilterMode(int mode);

    [DllImport("__Internal")]
    private static extern int wordListGetFilterMode();

    [DllImport("__Internal")]
    private static extern int wordListLoadFilterList(string path, int storageType);

    [DllImport("__Internal")]
    private static extern int wordListAddWordToFilterListU(IntPtr word);

    [DllImport("__Internal")]
    private static extern int wordListRemoveWordFromFilterListU(IntPtr word);

    [DllImport("__Internal")]
    private static extern int wordListClearFilterList();

    [DllImport("__Internal")]
    private static extern int wordListGetFilterListWordCount();

    [DllImport("__Internal")]
    private static extern IntPtr wordListGetFilterListWordU(int i);

    [DllImport("__Internal")]
    private static extern int wordGetLetterMask(int wordID, IntPtr letterMaskImage);

    [DllImport("__Internal")]
    private static extern int wordGetLetterBoundingBoxes(int wordID, IntPtr letterBoundingBoxes);

    [DllImport("__Internal")]
    private static extern int trackerManagerInitTracker(int trackerType);

    [DllImport("__Internal")]
    private static extern int trackerManagerDeinitTracker(int trackerType);

    [DllImport("__Internal")]
    private static extern int virtualButtonSetEnabled(IntPtr dataSet, string trackableName, string virtualButtonName, int enabled);

    [DllImport("__Internal")]
    private static extern int virtualButtonSetSensitivity(IntPtr dataSet, string trackableName, string virtualButtonName, int sensitivity);

    [DllImport("__Internal")]
    private static extern int virtualButtonSetAreaRectangle(IntPtr dataSet, string trackableName, string virtualButtonName, IntPtr rectData);

    [DllImport("__Internal")]
    private static extern int getSurfaceOrientation();

    [DllImport("__Internal")]
    private static extern int trakDeinit();
}

// Answers every operation with a constant and touches no native code.
public class TrakStubWrapper : TrakNativeApi
{
    public override int CameraDeviceInitCamera(int cameraDirection)
    {
        return 0;
    }

    public override int CameraDeviceDeinitCamera()
    {
        return 0;
    }

    public override int CameraDeviceStartCamera()
    {
        return 0;
    }

    public override int CameraDeviceStopCamera()
    {
        return 0;
    }

    public override int CameraDeviceGetNumVideoModes()
    {
        return 0;
    }

    public override void CameraDeviceGetVideoMode(int mode, IntPtr videoMode)
    {
    }

    public override int CameraDeviceSelectVideoMode(int mode)
    {
        return 0;
    }

    public override int CameraDeviceSetFlashTorchMode(int on)
    {
        return 1;
    }

    public override int CameraDeviceSetFocusMode(int focusMode)
    {
        return 1;
    }

    public override int CameraDeviceUnsupported(int a, int b)
    {
        return 0;
    }

    public override int TrakSetFrameFormat(int format, int enabled)
    {
        return 0;
    }

    public override int DataSetExists(string relativePath, int storageType)
    {
        return 0;
    }

    public override int DataSetLoad(string relativePath, int storageType, IntPtr dataSet)
    {
        return 0;
    }

    public override int DataSetGetNumTrackableType(int trackableType, IntPtr dataSet)
    {
        return 0;
    }

    public override int DataSetGetTrackablesOfType(int trackableType, IntPtr trackableDataArray, int trackableDataArrayLength, IntPtr dataSet)
    {
        return 0;
    }

    public override int DataSetGetTrackableName(IntPtr dataSet, int trackableId, StringBuilder trackableName, int nameMaxLength)
    {
        return 0;
    }

    public override int DataSetCreateTrackable(IntPtr dataSet, IntPtr trackableSource, StringBuilder trackableName, int nameMaxLength, IntPtr trackableData)
    {
        return 0;
    }

    public override int DataSetDestroyTrackable(IntPtr dataSet, int trackableId)
    {
        return 0;
    }

    public override int DataSetHasReachedTrackableLimit(IntPtr dataSet)
    {
        return 0;
    }

    public override int ImageTargetBuilderBuild(string targetName, float sceneSizeWidth)
    {
        return 0;
    }

    public override void ImageTargetBuilderStartScan()
    {
    }

    public override void ImageTargetBuilderStopScan()
    {
    }

    public override int ImageTargetBuilderGetFrameQuality()
    {
        return 1;
    }

    public override IntPtr ImageTargetBuilderGetTrackableSource()
    {
        return IntPtr.Zero;
    }

    public override int ImageTargetCreateVirtualButton(IntPtr dataSet, string trackableName, string virtualButtonName, IntPtr rectData)
    {
        return 0;
    }

    public override int ImageTargetDestroyVirtualButton(IntPtr dataSet, string trackableName, string virtualButtonName)
    {
        return 0;
    }

    public override int VirtualButtonGetId(IntPtr dataSet, string trackableName, string virtualButtonName)
    {
        return 0;
    }

    public override int ImageTargetGetNumVirtualButtons(IntPtr dataSet, string trackableName)
    {
        return 0;
    }

    public override int ImageTargetGetVirtualButtons(IntPtr virtualButtonDataArray, IntPtr rectangleDataArray, int virtualButtonDataArrayLength, IntPtr dataSet, string trackableName)
    {
        return 0;
    }

    public override int ImageTargetGetVirtualButtonName(IntPtr dataSet, string trackableName, int idx, StringBuilder vbName, int nameMaxLength)
    {
        return 0;
    }

    public override int ImageTargetSetSize(IntPtr dataSet, string trackableName, IntPtr size)
    {
        return 0;
    }

    public override int ImageTargetGetSize(IntPtr dataSet, string trackableName, IntPtr size)
    {
        return 0;
    }

    public override int ImageTrackerStart()
    {
        return 0;
    }

    public override void ImageTrackerStop()
    {
    }

    public override IntPtr ImageTrackerCreateDataSet()
    {
        return IntPtr.Zero;
    }

    public override int ImageTrackerDestroyDataSet(IntPtr dataSet)
    {
        return 0;
    }

    public override int ImageTrackerActivateDataSet(IntPtr dataSet)
    {
        return 0;
    }

    public override int ImageTrackerDeactivateDataSet(IntPtr dataSet)
    {
        return 0;
    }

    public override int MarkerTrackerStart()
    {
        return 0;
    }

    public override void MarkerTrackerStop()
    {
    }

    public override int MarkerTrackerCreateMarker(int id, string trackableName, float size)
    {
        return 0;
    }

    public override int MarkerTrackerDestroyMarker(int trackableId)
    {
        return 0;
    }

    public override void InitFrameState(IntPtr frameState)
    {
    }

    public override void DeinitFrameState(IntPtr frameState)
    {
    }

    public override int PausedUpdateTrak()
    {
        return 1;
    }

    public override void UpdateTrak(IntPtr imageHeaderDataArray, int imageHeaderArrayLength, IntPtr frameState, int screenOrientation, int cameraMode)
    {
    }

    public override void RendererRenderVideoBackground(int bindVideoBackground)
    {
    }

    public override void RendererEnd()
    {
    }

    public override int TrakGetBufferSize(int width, int height, int format)
    {
        return 0;
    }

    public override void SubmitCameraFrame(IntPtr pixels, int width, int height, int format, int stride, int frameNumber, int flipped)
    {
    }

    public override void RendererSetVideoBackgroundCfg(IntPtr bgCfg)
    {
    }

    public override void RendererGetVideoBackgroundCfg(IntPtr bgCfg)
    {
    }

    public override void RendererGetVideoBackgroundTextureInfo(IntPtr texInfo)
    {
    }

    public override int RendererSetVideoBackgroundTextureID(int textureID)
    {
        return 0;
    }

    public override int RendererIsVideoBackgroundTextureInfoAvailable()
    {
        return 0;
    }

    public override int GetInitErrorCode()
    {
        return 0;
    }

    public override int IsRendererDirty()
    {
        return 0;
    }

    public override int TrakSetHint(int hint, int value)
    {
        return 0;
    }

    public override int TrakRequiresAlpha()
    {
        return 0;
    }

    public override int GetProjectionGL(float nearClip, float farClip, IntPtr projMatrix, int screenOrientation)
    {
        return 0;
    }

    public override void SetRarodVersion(int major, int minor, int change)
    {
    }

    public override int TargetFinderStartInit(string userKey, string secretKey)
    {
        return 0;
    }

    public override int TargetFinderGetInitState()
    {
        return 0;
    }

    public override int TargetFinderDeinit()
    {
        return 0;
    }

    public override int TargetFinderStartRecognition()
    {
        return 0;
    }

    public override int TargetFinderStop()
    {
        return 0;
    }

    public override void TargetFinderSetUIScanlineColor(float red, float green, float blue)
    {
    }

    public override void TargetFinderSetUIPointColor(float red, float green, float blue)
    {
    }

    public override void TargetFinderUpdate(IntPtr targetFinderState)
    {
    }

    public override int TargetFinderGetResults(IntPtr searchResultArray, int searchResultArrayLength)
    {
        return 0;
    }

    public override int TargetFinderEnableTracking(IntPtr searchResult, IntPtr trackableData)
    {
        return 0;
    }

    public override void TargetFinderGetImageTargets(IntPtr trackableIdArray, int trackableIdArrayLength)
    {
    }

    public override void TargetFinderClearTrackables()
    {
    }

    public override int TextTrackerStart()
    {
        return 0;
    }

    public override void TextTrackerStop()
    {
    }

    public override int TextTrackerSetRegionOfInterest(int detectionLeftTopX, int detectionLeftTopY, int detectionRightBottomX, int detectionRightBottomY, int trackingLeftTopX, int trackingLeftTopY, int trackingRightBottomX, int trackingRightBottomY, int upDirection)
    {
        return 0;
    }

    public override void TextTrackerGetRegionOfInterest(IntPtr detectionROI, IntPtr trackingROI)
    {
    }

    public override int WordListLoadWordList(string path, int storageType)
    {
        return 0;
    }

    public override int WordListAddWordsFromFile(string path, int storagetType)
    {
        return 0;
    }

    public override int WordListAddWordU(IntPtr word)
    {
        return 0;
    }

    public override int WordListRemoveWordU(IntPtr word)
    {
        return 0;
    }

    public override int WordListContainsWordU(IntPtr word)
    {
        return 0;
    }

    public override int WordListUnloadAllLists()
    {
        return 0;
    }

    public override int WordListSetFilterMode(int mode)
    {
        return 0;
    }

    public override int WordListGetFilterMode()
    {
        return 0;
    }

    public override int WordListLoadFilterList(string path, int storageType)
    {
        return 0;
    }

    public override int WordListAddWordToFilterListU(IntPtr word)
    {
        return 0;
    }

    public override int WordListRemoveWordFromFilterListU(IntPtr word)
    {
        return 0;
    }

    public override int WordListClearFilterList()
    {
        return 0;
    }

    public override int WordListGetFilterListWordCount()
    {
        return 0;
    }

    public override IntPtr WordListGetFilterListWordU(int i)
    {
        return IntPtr.Zero;
    }

    public override int WordGetLetterMask(int wordID, IntPtr letterMaskImage)
    {
        return 0;
    }

    public override int WordGetLetterBoundingBoxes(int wordID, IntPtr letterBoundingBoxes)
    {
        return 0;
    }

    public override int TrackerManagerInitTracker(int trackerType)
    {
        return 0;
    }

    public override int TrackerManagerDeinitTracker(int trackerType)
    {
        return 0;
    }

    public override int VirtualButtonSetEnabled(IntPtr dataSet, string trackableName, string virtualButtonName, int enabled)
    {
        return 1;
    }

    public override int VirtualButtonSetSensitivity(IntPtr dataSet, string trackableName, string virtualButtonName, int sensitivity)
    {
        return 1;
    }

    public override int VirtualButtonSetAreaRectangle(IntPtr dataSet, string trackableName, string virtualButtonName, IntPtr rectData)
    {
        return 1;
    }

    public override int GetSurfaceOrientation()
    {
        return 0;
    }

    public override int TrakDeinit()
    {
        return 0;
    }
}
