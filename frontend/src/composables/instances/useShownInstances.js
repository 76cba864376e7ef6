import { computed, nextTick, reactive, watch } from 'vue'
import { filterNames, searchTexts, sortNames } from './instanceOrder'
import { markLatest, markPaintedLatest } from '../../utils/timeline'

// The instances the table shows: those the search box lets through, in the order the sort
// select chose. Each step is kept until what it depends on changes, so a keystroke only filters
// the sorted list again (one pass over lower-case texts made after each listing).
//   instances  { names }: every instance listed (useInstances(), with a shared workspace's
//              instances only on the server)
//   details    useInstanceDetails()
//   sort       useInstanceSort()
export function useShownInstances({ instances, details, sort }) {
  const sorted = computed(() => sortNames(instances.names, details.byName, sort.by))
  const texts = computed(() => searchTexts(instances.names, details.byName))
  const shown = reactive({
    // The text typed into the search box.
    query: '',
    names: computed(() => filterNames(sorted.value, texts.value, shown.query)),
  })

  // Marks on the timeline for the benchmarks: the table rendered after the search changed, and
  // the frame that shows it painted.
  watch(
    () => shown.query,
    () =>
      nextTick(() => {
        markLatest('search filtered')
        markPaintedLatest('search painted')
      }),
  )
  return shown
}
