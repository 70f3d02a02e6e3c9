# The destination model, the destination chooser and the Welcome window.
target_sources(Pictavo PRIVATE
  Models/DestinationModel.cpp
  Models/DestinationModel.hpp
  Models/DestinationChooserContent.cpp
  Models/DestinationChooserContent.hpp
  Views/DestinationChooserSymbols.cpp
  Views/DestinationChooserSymbols.hpp
  Views/DestinationChooserView.cpp
  Views/DestinationChooserView.hpp
  Views/DestinationSeams.cpp
  Views/DestinationSeams.hpp
  Models/WelcomeTexts.hpp
  Views/OnboardingView.cpp
  Views/OnboardingView.hpp)

pictavo_add_qt_tests(SOURCES
    tests/DestinationModelTests.cpp
    tests/DestinationChooserContentTests.cpp
    tests/DestinationChooserViewTests.cpp
    tests/OnboardingViewTests.cpp
    tests/DestinationSeamsTests.cpp
  LIBS FolderDestination PhotosDestination)
