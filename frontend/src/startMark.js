// The first module the main script runs: the moment the page's script starts on the timeline.
import { markOnce } from './utils/timeline'

markOnce('script start')
